// The contract specification builder on Qt Widgets: eight labelled fields over a ContractSpecBuilder,
// which the widget owns and a host reaches through control(). The host connects to control().Ready and
// NotReady, sets control().korvaneAPI and reads control().contractSpecifier(). User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/trading/ContractSpecifierBuilder.h"

#include <QWidget>

namespace korvaneui {

class ContractSpecBuilderWidget : public QWidget {
public:
    explicit ContractSpecBuilderWidget(QWidget* parent = nullptr);

    ContractSpecBuilder& control() { return control_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void fitted();

    ContractSpecBuilder control_;
    Bindings bindings_;
};

} // namespace korvaneui
