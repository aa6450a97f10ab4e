#include "ui/trading/fTickfileSpecifier.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "platform/Twips.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "ui/trading/LocaleDates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

namespace korvaneui {

using platform::fromTwips;

using korvane::SecurityTypes;

namespace {

// Where a frame's children start, from the frame's corner.
constexpr int FrameInnerLeft = 120;
constexpr int FrameInnerTop = 240;

QRect inFrame(QRect twips) {
    return fromTwips(twips.translated(FrameInnerLeft, FrameInnerTop));
}

QGroupBox* frame(QWidget* owner, const char* name, const QString& caption, QRect twips) {
    auto* f = new QGroupBox(caption, owner);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(fromTwips(twips));
    return f;
}

// A label on its field's line, from `left` up to a little before the field.
void label(QGroupBox* owner, const QString& text, int left, QRect field, bool alignRight = false) {
    auto* l = new QLabel(text, owner);
    l->setGeometry(inFrame(QRect(left, field.y(), field.x() - left - 60, field.height())));
    l->setAlignment((alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

template <class W> W* field(QGroupBox* owner, const char* name, QRect twips) {
    auto* w = new W(owner);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(inFrame(twips));
    return w;
}

bool isSeries(SecurityTypes t) {
    return t == korvane::SecTypeFuture || t == korvane::SecTypeOption || t == korvane::SecTypeFuturesOption;
}

bool isOptionLike(SecurityTypes t) {
    return t == korvane::SecTypeOption || t == korvane::SecTypeFuturesOption;
}

// A contract serves a day when the day's midnight is at or before its switch point.
bool serves(const korvane::Contract& c, platform::Date day) {
    return platform::DatePart(day) <= c.ExpiryDate() - c.daysBeforeExpiryToSwitch();
}

std::string specifierText(const korvane::Contract& c) {
    std::string text = c.specifier() ? c.specifier()->ToString() : std::string();
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        text.replace(at, 2, "; ");
    return text;
}

std::string rangeName(const korvane::TickfileSpecifier& e) {
    return (generalDateText(e.From) + QLatin1Char('-') + generalDateText(e.To)).toStdString() + " " +
           specifierText(*e.Contract);
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::string utf8(const QLineEdit* e) {
    return e->text().toStdString();
}

} // namespace

fTickfileSpecifier::fTickfileSpecifier(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("fTickfileSpecifier"));
    setWindowTitle(QStringLiteral("Specify tickfile"));
    setFixedSize(fromTwips(QSize(7680, 3855)));
    setModal(true);

    auto* contract = frame(this, "Frame2", QStringLiteral("Contract specification"), QRect(120, 120, 2775, 3255));
    const QRect shortName(1200, 0, 1335, 285), symbol(1200, 360, 1335, 285), type(1200, 720, 1335, 315),
        expiry(1200, 1080, 1335, 285), exchange(1200, 1440, 1335, 285), currency(1200, 1800, 1335, 285),
        strike(1200, 2160, 1335, 285), right(1200, 2520, 855, 315);
    shortName_ = field<QLineEdit>(contract, "ShortNameText", shortName);
    label(contract, QStringLiteral("Short name"), 120, shortName);
    symbol_ = field<QLineEdit>(contract, "SymbolText", symbol);
    label(contract, QStringLiteral("Symbol"), 120, symbol);
    type_ = field<QComboBox>(contract, "TypeCombo", type);
    label(contract, QStringLiteral("Type"), 120, type);
    expiry_ = field<QLineEdit>(contract, "ExpiryText", expiry);
    label(contract, QStringLiteral("Expiry"), 120, expiry);
    exchange_ = field<QLineEdit>(contract, "ExchangeText", exchange);
    label(contract, QStringLiteral("Exchange"), 120, exchange);
    currency_ = field<QLineEdit>(contract, "CurrencyText", currency);
    label(contract, QStringLiteral("Currency"), 120, currency);
    strike_ = field<QLineEdit>(contract, "StrikePriceText", strike);
    label(contract, QStringLiteral("Strike price"), 120, strike);
    right_ = field<QComboBox>(contract, "RightCombo", right);
    label(contract, QStringLiteral("Right"), 120, right);

    auto* source = frame(this, "Frame1", QStringLiteral("Data source"), QRect(3000, 120, 3735, 1095));
    const QRect formatBox(720, 0, 2775, 315);
    format_ = field<QComboBox>(source, "FormatCombo", formatBox);
    label(source, QStringLiteral("Format"), 120, formatBox);

    auto* dates = frame(this, "Frame3", QStringLiteral("Dates/Times"), QRect(3000, 1200, 3735, 975));
    const QRect from(480, 0, 1260, 285), to(2160, 0, 1260, 285), complete(1560, 360, 255, 255);
    from_ = field<QLineEdit>(dates, "FromText", from);
    label(dates, QStringLiteral("From"), 0, from);
    to_ = field<QLineEdit>(dates, "ToText", to);
    label(dates, QStringLiteral("To"), 1800, to, true);
    completeSession_ = field<QCheckBox>(dates, "CompleteSessionCheck", complete);
    completeSession_->setChecked(true);
    label(dates, QStringLiteral("Complete session(s)"), 0, complete);

    auto* times = frame(this, "SessionTimesFrame", QStringLiteral("Session times"), QRect(3000, 2160, 3735, 855));
    contractTimes_ = field<QRadioButton>(times, "UseContractTimesOption", QRect(0, 0, 1695, 255));
    contractTimes_->setText(QStringLiteral("Use contract times"));
    contractTimes_->setChecked(true);
    contractTimes_->setEnabled(false);
    customTimes_ = field<QRadioButton>(times, "UseCustomTimesOption", QRect(0, 240, 1695, 255));
    customTimes_->setText(QStringLiteral("Use custom times"));
    customTimes_->setEnabled(false);
    const QRect customFrom(2640, 0, 660, 285), customTo(2640, 240, 660, 285);
    customFrom_ = field<QLineEdit>(times, "CustomFromTimeText", customFrom);
    label(times, QStringLiteral("From"), 2040, customFrom, true);
    customTo_ = field<QLineEdit>(times, "CustomToTimeText", customTo);
    label(times, QStringLiteral("To"), 2040, customTo, true);

    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    ok_->setGeometry(fromTwips(QRect(6840, 240, 735, 495)));
    ok_->setEnabled(false);
    ok_->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(fromTwips(QRect(6840, 840, 735, 495)));
    cancel->setAutoDefault(false);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("ErrorLabel"));
    error_->setGeometry(fromTwips(QRect(120, 3480, 7455, 255)));
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(red);

    for (SecurityTypes t : {korvane::SecTypeStock, korvane::SecTypeFuture, korvane::SecTypeOption,
                            korvane::SecTypeFuturesOption, korvane::SecTypeCash, korvane::SecTypeIndex})
        type_->addItem(QString::fromStdString(korvane::SecTypeToString(t)), static_cast<int>(t));
    type_->setCurrentIndex(-1);
    for (korvane::OptionRights r : {korvane::OptCall, korvane::OptPut})
        right_->addItem(QString::fromStdString(korvane::OptionRightToString(r)), static_cast<int>(r));
    right_->setCurrentIndex(-1);
    sessionOptionsChanged();

    for (QLineEdit* e :
         {shortName_, symbol_, expiry_, exchange_, currency_, strike_, from_, to_, customFrom_, customTo_})
        connect(e, &QLineEdit::textChanged, this, [this] { checkOk(); });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] {
        typeChosen();
        checkOk();
    });
    connect(right_, &QComboBox::currentIndexChanged, this, [this] { checkOk(); });
    connect(completeSession_, &QCheckBox::toggled, this, [this](bool ticked) {
        contractTimes_->setEnabled(ticked);
        customTimes_->setEnabled(ticked);
        sessionOptionsChanged();
        checkOk();
    });
    for (QRadioButton* option : {contractTimes_, customTimes_})
        connect(option, &QRadioButton::toggled, this, [this] {
            sessionOptionsChanged();
            checkOk();
        });
    connect(ok_, &QPushButton::clicked, this, [this] { startLookup(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

fTickfileSpecifier::~fTickfileSpecifier() = default;

void fTickfileSpecifier::SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) {
    formats_ = value;
    for (const auto& f : formats_)
        format_->addItem(QString::fromStdString(f.name));
    if (format_->count() > 0) format_->setCurrentIndex(0);
}

SecurityTypes fTickfileSpecifier::selectedType() const {
    return type_->currentIndex() < 0 ? korvane::SecTypeNone : static_cast<SecurityTypes>(type_->currentData().toInt());
}

void fTickfileSpecifier::typeChosen() {
    const SecurityTypes t = selectedType();
    const bool optionFields = t == korvane::SecTypeNone || isOptionLike(t);
    expiry_->setEnabled(optionFields || t == korvane::SecTypeFuture);
    strike_->setEnabled(optionFields);
    right_->setEnabled(optionFields);
}

void fTickfileSpecifier::sessionOptionsChanged() {
    const bool custom = customTimes_->isChecked();
    for (QLineEdit* e : {customFrom_, customTo_}) {
        e->setEnabled(custom);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(custom ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
}

void fTickfileSpecifier::checkOk() {
    ok_->setEnabled(false);
    const SecurityTypes t = selectedType();
    const bool contractGiven = !shortName_->text().isEmpty() ||
                               (!symbol_->text().isEmpty() && t != korvane::SecTypeNone && t != korvane::SecTypeBag &&
                                (!isOptionLike(t) || (!strike_->text().isEmpty() && !right_->currentText().isEmpty())));
    if (!contractGiven) return;
    const auto from = parseDateText(from_->text());
    if (!from) return;
    const auto to = parseDateText(to_->text());
    if (!completeSession_->isChecked() && !to) return;
    if (completeSession_->isChecked() && !to_->text().isEmpty() && !to) return;
    if (to && *to < *from) return;
    if (customTimes_->isChecked()) {
        const auto customFrom = parseDateText(customFrom_->text());
        const auto customTo = parseDateText(customTo_->text());
        if (!customFrom || !customTo || *customFrom >= 1 || *customTo >= 1) return;
    }
    ok_->setEnabled(true);
}

void fTickfileSpecifier::showError(const QString& text) {
    error_->setText(text);
}

void fTickfileSpecifier::startLookup() {
    error_->clear();
    setCursor(Qt::WaitCursor);
    const SecurityTypes t = selectedType();
    double strike = 0;
    if (isOptionLike(t) && !strike_->text().isEmpty()) {
        const auto value = number(strike_->text());
        if (!value) {
            unsetCursor();
            showError(QStringLiteral("The strike price is not a number"));
            return;
        }
        strike = *value;
    }
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, utf8(symbol_));
    spec->localSymbol(platform::libraryKey, utf8(shortName_));
    spec->sectype(platform::libraryKey, t);
    spec->expiry(platform::libraryKey, isSeries(t) ? utf8(expiry_) : std::string());
    spec->exchange(platform::libraryKey, utf8(exchange_));
    spec->currencyCode(platform::libraryKey, utf8(currency_));
    if (isOptionLike(t)) {
        spec->strike(platform::libraryKey, strike);
        if (!right_->currentText().isEmpty())
            spec->right(platform::libraryKey, static_cast<korvane::OptionRights>(right_->currentData().toInt()));
    }

    // The earlier lookup's answers are no longer wanted.
    invalidConnection_.disconnect();
    completeConnection_.disconnect();
    contracts_.reset();
    try {
        auto root = root_.lock();
        if (!root) throw platform::Error(platform::errors::InvalidState, "fTickfileSpecifier", "no root object");
        auto list = root->NewContracts(spec);
        contracts_ = list;
        invalidConnection_ =
            list->ContractSpecifierInvalid.connect([this](const std::string& reason) { specifierInvalid(reason); });
        completeConnection_ = list->NoMoreContractDetails.connect([this] { lookupComplete(); });
        list->Load();
    } catch (const platform::Error& e) {
        unsetCursor();
        showError(QStringLiteral("The contract lookup failed: ") + QString::fromStdString(e.description()));
    }
}

void fTickfileSpecifier::specifierInvalid(const std::string& reason) {
    unsetCursor();
    showError(QStringLiteral("Invalid contract specification:") + QString::fromStdString(reason));
}

void fTickfileSpecifier::lookupComplete() {
    unsetCursor();
    const auto list = contracts_;
    if (!list) return;
    const int32_t n = list->Count();
    const SecurityTypes t = selectedType();
    if (n == 0) return showError(QStringLiteral("No contracts meet this specification"));
    if (!isSeries(t) && n > 1) return showError(QStringLiteral("More than one contract meets this specification"));
    std::vector<std::shared_ptr<korvane::Contract>> contracts;
    for (int32_t i = 1; i <= n; ++i)
        contracts.push_back(list->item(platform::Variant(i)));

    // The fields may have changed since "Ok" was pressed.
    const bool custom = customTimes_->isChecked();
    const bool complete = completeSession_->isChecked();
    const auto fromValue = parseDateText(from_->text());
    const auto toValue = parseDateText(to_->text());
    const auto customFrom = parseDateText(customFrom_->text());
    const auto customTo = parseDateText(customTo_->text());
    if (!fromValue || (!to_->text().isEmpty() && !toValue) || (custom && (!customFrom || !customTo)))
        return showError(QStringLiteral("The dates or times are not valid"));

    std::string formatId;
    for (const auto& f : formats_) {
        if (QString::fromStdString(f.name) == format_->currentText()) {
            formatId = f.FormalID;
            break;
        }
    }

    auto builder = periodix::createSessionBuilder();
    builder->sessionStartTime(custom ? *customFrom : contracts.back()->sessionStartTime());
    builder->sessionEndTime(custom ? *customTo : contracts.back()->sessionEndTime());
    const auto session = builder->Session();
    platform::Date fS = 0, fE = 0, limit = 0;
    session->SessionTimes(*fromValue, fS, fE);
    if (toValue) {
        platform::Date tS = 0, tE = 0;
        session->SessionTimes(*toValue, tS, tE);
        limit = complete ? tE : *toValue;
    } else {
        limit = fE;
    }

    size_t c = 0;
    if (isSeries(t)) {
        while (c < contracts.size() && !serves(*contracts[c], fS))
            ++c;
        if (c == contracts.size()) return showError(QStringLiteral("No contract for this from date"));
    }
    auto giveCustomTimes = [&](korvane::Contract& contract) {
        contract.sessionStartTime(platform::libraryKey, *customFrom);
        contract.sessionEndTime(platform::libraryKey, *customTo);
    };
    if (custom) giveCustomTimes(*contracts[c]);
    // Moves to the first later contract that serves the day; false when none does.
    auto roll = [&](platform::Date day) {
        if (!isSeries(t) || serves(*contracts[c], day)) return true;
        size_t next = c + 1;
        while (next < contracts.size() && !serves(*contracts[next], day))
            ++next;
        if (next == contracts.size()) return false;
        c = next;
        return true;
    };

    std::vector<korvane::TickfileSpecifier> entries;
    entries.reserve(1001);
    auto newEntry = [&]() -> korvane::TickfileSpecifier& {
        if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + 1000);
        entries.emplace_back();
        entries.back().Contract = contracts[c];
        entries.back().tickfileFormatID = formatId;
        return entries.back();
    };
    platform::Date day = fS;
    if (complete) {
        for (; day < limit; day += 1) {
            platform::Date s = 0, e = 0;
            session->SessionTimes(day, s, e);
            // A day that holds no session of its own (a weekend) would repeat the next day's session.
            if (day < s || day >= e) continue;
            const size_t before = c;
            if (!roll(day)) return showError(QStringLiteral("No contract from ") + generalDateText(day));
            if (custom && c != before) giveCustomTimes(*contracts[c]);
            auto& entry = newEntry();
            if (custom) {
                entry.From = s;
                entry.To = e;
                entry.EntireSession = false;
                entry.filename = rangeName(entry);
            } else {
                entry.From = day;
                entry.EntireSession = true;
                entry.filename = "Session " + shortDateText(day).toStdString() + " " + specifierText(*contracts[c]);
            }
        }
        if (entries.empty()) return showError(QStringLiteral("No trading sessions in specified date range"));
    } else {
        newEntry().From = *fromValue;
        for (day += 1; day < limit; day += 1) {
            const size_t before = c;
            if (!roll(day)) return showError(QStringLiteral("No contract from ") + generalDateText(day));
            if (c != before) {
                entries.back().To = day;
                entries.back().filename = rangeName(entries.back());
                newEntry().From = day;
            }
        }
        entries.back().To = limit;
        entries.back().filename = rangeName(entries.back());
    }

    entries.shrink_to_fit();
    // Closed even when a handler throws: the entries have gone out.
    platform::ScopeGuard close([this] { accept(); });
    TickfilesSpecified(entries);
}

} // namespace korvaneui
