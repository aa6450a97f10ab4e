// The trading chart on Qt Widgets: the chart widget along the top of the control, as wide as it and as
// high, over the KorvaneChart that the widget owns and a host reaches through control(). The chart repaints
// at most once a frame, however fast the ticks come. installStudyPickerWindow() makes the study picker
// window that every chart shares a real window. User-interface thread only.
#pragma once
#include "ui/trading/KorvaneChart.h"
#include "ui/trading/KorvaneChartStudyPicker.h"
#include "vistrel/qt/Chart.h"

#include <QWidget>

#include <memory>

class QCloseEvent;

namespace indicataui {
class StudyPickerWidget;
}

namespace korvaneui {

class KorvaneChartWidget : public QWidget {
public:
    explicit KorvaneChartWidget(QWidget* parent = nullptr);
    ~KorvaneChartWidget() override;
    KorvaneChartWidget(const KorvaneChartWidget&) = delete;
    KorvaneChartWidget& operator=(const KorvaneChartWidget&) = delete;

    KorvaneChart& control() { return *control_; }
    const std::shared_ptr<KorvaneChart>& controlPtr() const { return control_; }
    vistrel::Chart& chart() { return *chart_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    vistrel::Chart* chart_;
    std::shared_ptr<KorvaneChart> control_;
};

// The study picker window on Qt: "Select a study", a fixed border, as large as designed or as the picker
// needs in the window's font. Closing it gives it back to the hold, which makes a new one when next asked.
class StudyPickerWindowWidget : public QWidget, public StudyPickerWindow {
public:
    StudyPickerWindowWidget();
    ~StudyPickerWindowWidget() override;
    StudyPickerWindowWidget(const StudyPickerWindowWidget&) = delete;
    StudyPickerWindowWidget& operator=(const StudyPickerWindowWidget&) = delete;

    void initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) override;
    void show() override;
    indicataui::StudyPickerWidget& picker() { return *picker_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fit();
    indicataui::StudyPickerWidget* picker_;
};

// Every chart's study picker window is a StudyPickerWindowWidget from now on.
void installStudyPickerWindow();

} // namespace korvaneui
