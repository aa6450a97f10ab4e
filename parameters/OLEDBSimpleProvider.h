// A small table that data-bound grids read and edit: rows from 1 (row 0 holds the column titles),
// columns from 1, cells as Variants, and listeners told around each cell change. A grid model (a Qt
// table model, for instance) adapts it.
#pragma once
#include "parameters/OLEDBSimpleProviderListener.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace knobbox {

// Results of getRWStatus.
enum RWStatuses : int32_t { RWStatusReadOnly = 0, RWStatusReadWrite = 1, RWStatusMixed = 2 };

class OLEDBSimpleProvider {
public:
    virtual ~OLEDBSimpleProvider() = default;

    virtual int32_t getRowCount() const = 0;
    virtual int32_t getColumnCount() const = 0;
    // A negative row asks for a whole column, a negative column for a whole row.
    virtual RWStatuses getRWStatus(int32_t row, int32_t column) const = 0;
    virtual platform::Variant getVariant(int32_t row, int32_t column, int32_t format) const = 0;
    virtual void setVariant(int32_t row, int32_t column, int32_t format, const platform::Variant& value) = 0;
    virtual std::string getLocale() const = 0;
    virtual int32_t deleteRows(int32_t row, int32_t rowCount) = 0;
    virtual int32_t insertRows(int32_t row, int32_t rowCount) = 0;
    // The row found, or -1.
    virtual int32_t find(int32_t rowStart, int32_t column, const platform::Variant& value, int32_t findFlags,
                         int32_t compareType) const = 0;
    virtual void addOLEDBSimpleProviderListener(std::shared_ptr<OLEDBSimpleProviderListener> listener) = 0;
    virtual void removeOLEDBSimpleProviderListener(const std::shared_ptr<OLEDBSimpleProviderListener>& listener) = 0;
    virtual bool isAsync() const = 0;
    virtual int32_t getEstimatedRows() const = 0;
    virtual void stopTransfer() = 0;
};

} // namespace knobbox
