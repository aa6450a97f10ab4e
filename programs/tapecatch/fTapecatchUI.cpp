/*
 * Shows the state of a collection run in field models and carries out its stop and its close.
 * tapecatch() connects the window to the engine's events; from then on the handlers set the lights
 * and the Stop button and write log lines, while data signals and writer notices come in through
 * the forwarder. A listener's displayIndex ties its signals to one name-and-light pair. Stop and
 * close both go through stopEngine; writesPending_, closing_ and closed_ then decide when the
 * callback of a close runs: at once, on WritesStored, or when the timer runs out.
 */
#include "programs/tapecatch/fTapecatchUI.h"

#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/ticker/Ticker.h"
#include "api/timeframes/Timeframe.h"
#include "platform/EventLoop.h"
#include "platform/Format.h"
#include "platform/Variant.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tapecatch {

using uicommon::SystemColorButtonFace;

// Stands in for the window with the engine's objects, which hold their listeners: it passes each call on
// while the window lives and drops it afterwards.
class fTapecatchUI::Forwarder : public korvane::WriterListener, public DataSignalListener {
public:
    explicit Forwarder(std::weak_ptr<fTapecatchUI> window) : window_(std::move(window)) {}
    void notify(const korvane::WriterEvent& ev) override {
        // The locked pointer keeps the window alive until the call has returned, even if its last
        // other owner lets go meanwhile.
        if (auto w = window_.lock()) w->notify(ev);
    }
    void signalOn(const DataSignalEvent& ev) override {
        if (auto w = window_.lock()) w->signalOn(ev);
    }
    void signalOff(const DataSignalEvent& ev) override {
        if (auto w = window_.lock()) w->signalOff(ev);
    }

private:
    std::weak_ptr<fTapecatchUI> window_;
};

namespace {

// Gives an empty string without a contract or specifier, so callers can put the result straight
// into a log line or a name box.
std::string localSymbolOf(const std::shared_ptr<korvane::Contract>& contract) {
    if (!contract || !contract->specifier()) return {};
    return contract->specifier()->localSymbol();
}

// Design places in twips, at the default font: four columns of four name-and-light pairs, the connection
// light and Stop at the right, the log below.
constexpr int32_t kMargin = 90;
constexpr int32_t kTopMargin = 60;
// One column takes 690 + 30 + 255 + 75 = 1050 twips. Four columns, the right part and both side
// margins make 4200 + 840 + 180 = 5220, which fits DesignWidth (5250).
constexpr int32_t kNameWidth = 690;
constexpr int32_t kNameHeight = 285;
constexpr int32_t kLight = 255;
constexpr int32_t kNameToLight = 30;
constexpr int32_t kColumnGap = 75;
constexpr int32_t kRowPitch = 300;
constexpr int32_t kRightWidth = 840;

} // namespace

std::shared_ptr<fTapecatchUI> fTapecatchUI::create() {
    // The constructor is private, which rules out make_shared. The forwarder needs a weak pointer
    // to the window, and that exists only once a shared pointer owns it, so it is made here and
    // not in the constructor.
    std::shared_ptr<fTapecatchUI> form(new fTapecatchUI());
    form->forwarder_ = std::make_shared<Forwarder>(form);
    return form;
}

fTapecatchUI::fTapecatchUI() {
    for (auto& light : DataLightText)
        light.BackColor(SystemColorButtonFace);
    ConnectionLabel.Text("Conn");
    ConnectionStatusText.BackColor(SystemColorButtonFace);
    StopButton.Text("Stop");
    layOut(1.0);
}

fTapecatchUI::~fTapecatchUI() = default;

// Adds up lengths that were each rounded first, so boxes and gaps stay the same size in every
// column. The margins are not scaled, and a scale below 1 counts as 1. At scale 2 a column takes
// 2100, the right part begins at 90 + 4 * 2100 = 8490 and the window is 8490 + 1680 + 90 = 10260
// wide.
void fTapecatchUI::layOut(double scale) {
    scale = std::max(scale, 1.0);
    const auto s = [scale](int32_t twips) { return static_cast<int32_t>(std::lround(twips * scale)); };
    const int32_t columnWidth = s(kNameWidth) + s(kNameToLight) + s(kLight) + s(kColumnGap);
    for (int32_t i = 0; i < MaxLights; ++i) {
        // Pairs fill a column downwards before the next one begins: index 5 is column 1, row 1, at
        // scale 1 left 90 + 1050 = 1140 and top 60 + 300 = 360.
        const int32_t left = kMargin + (i / 4) * columnWidth;
        const int32_t top = kTopMargin + (i % 4) * s(kRowPitch);
        const auto u = static_cast<size_t>(i);
        ShortNameText[u].Move(left, top, s(kNameWidth), s(kNameHeight));
        DataLightText[u].Move(left + s(kNameWidth) + s(kNameToLight), top + (s(kNameHeight) - s(kLight)) / 2, s(kLight),
                              s(kLight));
    }
    const int32_t right = kMargin + 4 * columnWidth;
    const int32_t rightWidth = s(kRightWidth);
    ConnectionLabel.Move(right, kTopMargin, rightWidth - s(kLight) - s(kNameToLight), s(kNameHeight));
    ConnectionStatusText.Move(right + rightWidth - s(kLight), kTopMargin + (s(kNameHeight) - s(kLight)) / 2, s(kLight),
                              s(kLight));
    StopButton.Move(right, kTopMargin + s(kRowPitch), rightWidth, s(kRowPitch) + s(kNameHeight));
    const int32_t logTop = kTopMargin + 4 * s(kRowPitch) + kMargin / 2;
    width_ = std::max(DesignWidth, right + rightWidth + kMargin);
    // The log gets the height the design leaves below the lights, 2250 - 1305 - 60 = 885, scaled
    // as one length. At scale 2 it starts at 2505 and is 1770 high, so the window grows to 4335.
    const int32_t logHeight = s(DesignHeight - (kTopMargin + 4 * kRowPitch + kMargin / 2) - kTopMargin);
    height_ = std::max(DesignHeight, logTop + logHeight + kTopMargin);
    LogText.Move(kMargin, logTop, width_ - 2 * kMargin, height_ - logTop - kTopMargin);
}

void fTapecatchUI::Move(int32_t left, int32_t top) {
    // Both values are stored before Moved is raised, because the view reads them back from the
    // form.
    left_ = left;
    top_ = top;
    Moved();
}

void fTapecatchUI::tapecatch(std::shared_ptr<Collector> engine) {
    // Connections to a former engine are dropped before the new one is taken. With a null engine
    // the window stays unconnected and stopEngine does nothing.
    connections_.clear();
    engine_ = std::move(engine);
    if (!engine_) return;
    Collector& e = *engine_;
    // The window owns the engine, so a shared pointer in the engine's event handlers would make a
    // cycle that keeps both alive. weak_from_this works only on a window made by create().
    const std::weak_ptr<fTapecatchUI> weak = weak_from_this();
    // The engine's events reach the window only while it lives.
    const auto on = [weak](auto member) {
        return [weak, member](auto&&... args) {
            if (auto w = weak.lock()) ((*w).*member)(args...);
        };
    };
    connections_.push_back(e.connected.connect(on(&fTapecatchUI::onConnected)));
    connections_.push_back(e.connectFailed.connect(on(&fTapecatchUI::onConnectFailed)));
    connections_.push_back(e.ConnectionClosed.connect(on(&fTapecatchUI::onConnectionClosed)));
    // A failed or closed connection disables Stop; it is enabled again here so that the user can
    // also end the attempts to reconnect.
    connections_.push_back(e.Reconnecting.connect([weak] {
        if (auto w = weak.lock()) {
            w->log("Reconnecting to realtime data source");
            w->StopButton.Enabled(true);
        }
    }));
    connections_.push_back(e.connectionToTWSClosed.connect(on(&fTapecatchUI::onConnectionToTWSClosed)));
    connections_.push_back(e.errorMessage.connect([weak](int32_t code, const std::string& message) {
        if (auto w = weak.lock()) w->log("Error " + std::to_string(code) + ": " + message);
    }));
    connections_.push_back(e.Info.connect([weak](const korvane::InfoEvent& ev) {
        if (auto w = weak.lock()) w->log(platform::CStr(ev.data));
    }));
    connections_.push_back(e.NotifyMessage.connect([weak](int32_t code, const std::string& message) {
        if (auto w = weak.lock()) w->log("Notification " + std::to_string(code) + ": " + message);
    }));
    connections_.push_back(
        e.ServiceProviderError.connect([weak](int32_t code, const std::string& provider, const std::string& message) {
            if (auto w = weak.lock())
                w->log("Service provider error (" + provider + "): " + std::to_string(code) + ": " + message);
        }));
    // The window learns of tickers and timeframes from these events alone and does not ask the
    // engine for those it already has. It must therefore get the engine before they are added, or
    // their writers go unlogged.
    connections_.push_back(e.TickerAdded.connect([weak](const std::shared_ptr<korvane::Ticker>& ticker) {
        if (auto w = weak.lock(); w && ticker) ticker->addTickfileWriterListener(w->forwarder_);
    }));
    connections_.push_back(e.TimeframeAdded.connect([weak](const std::shared_ptr<korvane::Timeframe>& tf) {
        if (auto w = weak.lock(); w && tf) tf->addBarWriterListener(w->forwarder_);
    }));
    connections_.push_back(e.TickerListenerAdded.connect(on(&fTapecatchUI::onTickerListenerAdded)));
    connections_.push_back(e.WritesStored.connect([weak] {
        if (auto w = weak.lock()) {
            w->writesPending_ = false;
            if (w->closing_) w->finishClose(true);
        }
    }));
}

void fTapecatchUI::log(std::string_view message) {
    // A message longer than the whole log keeps its end, the newest part.
    if (message.size() > MaxLogLength) message.remove_prefix(message.size() - MaxLogLength);
    const std::string& old = LogText.Text();
    // The oldest text gives way to the new message: with a full log of 32000 characters and a
    // message of 100, room is 31900 and the first 100 characters go, even if that cuts a line in
    // two.
    const size_t room = MaxLogLength - message.size();
    std::string line = platform::FormatDate(platform::EventLoop::current().now(), "hh:nn:ss");
    line += "  ";
    line += message;
    std::string text;
    const size_t kept = std::min(old.size(), room);
    text.reserve(kept + 2 + line.size());
    text.append(old, old.size() - kept, kept);
    text += "\r\n";
    text += line;
    LogText.Text(text);
    Logged(line);
}

void fTapecatchUI::StopButton_Click() {
    stopEngine();
    // Set after the stop, so that these values replace whatever the engine's events may have set
    // during it.
    StopButton.Enabled(false);
    ConnectionStatusText.BackColor(SystemColorButtonFace);
    log("Data collection stopped by user");
}

void fTapecatchUI::stopEngine() {
    if (!engine_) return;
    // Marked before the stop, because WritesStored may come while stopCollection is still running,
    // and its handler clears the mark. Marked afterwards, it would stay set and a close would wait
    // its full time. When the collection has already stopped, the mark is left as it is, which
    // lets a close after Stop still wait.
    if (engine_->collecting()) writesPending_ = true;
    engine_->stopCollection();
}

void fTapecatchUI::close(std::function<void()> done) {
    if (closing_) return;
    // Both are set before stopEngine, so that a WritesStored raised during the stop already finds
    // the callback and finishes the close. closing_ is not reset: a later call returns at once and
    // its callback is dropped.
    closing_ = true;
    closed_ = std::move(done);
    stopEngine();
    // With nothing to wait for, done runs before close() returns. If the close was already
    // finished during stopEngine, finishClose finds no callback and does nothing.
    if (!writesPending_) {
        finishClose(true);
        return;
    }
    std::weak_ptr<fTapecatchUI> weak = weak_from_this();
    closeTimer_ = platform::EventLoop::current().setEvent(static_cast<uint32_t>(CloseWaitMilliseconds), false, [weak] {
        if (auto w = weak.lock()) {
            // The timer has fired, so its id is cleared first and finishClose does not try to end
            // it.
            w->closeTimer_ = 0;
            w->finishClose(false);
        }
    });
}

void fTapecatchUI::finishClose(bool stored) {
    // An empty closed_ means the callback has already run, so a WritesStored that comes after the
    // time ran out has no further effect.
    if (!closed_) return;
    if (closeTimer_ != 0) {
        platform::EventLoop::current().killEvent(closeTimer_);
        closeTimer_ = 0;
    }
    if (!stored) {
        std::string list;
        // The engine is used unchecked: only the timer leads here, and it is started only after
        // stopEngine found an engine collecting. The engine must not be taken away while a close
        // waits.
        for (const auto& p : engine_->pendingWrites())
            list += (list.empty() ? "" : ", ") + p;
        log("Still writing after " + std::to_string(CloseWaitMilliseconds / 1000) + " seconds: " + list);
    }
    // The callback is taken out before it runs, so a call back into this method from inside it
    // cannot run it twice. The explicit null is needed because a moved-from function has no
    // defined content.
    auto done = std::move(closed_);
    closed_ = nullptr;
    done();
}

void fTapecatchUI::onConnected() {
    ConnectionStatusText.BackColor(ColorGreen);
    log("Connected ok to realtime data source");
    StopButton.Enabled(true);
}

void fTapecatchUI::onConnectFailed(const std::string& description) {
    ConnectionStatusText.BackColor(ColorRed);
    log("Connect failed: " + description);
    StopButton.Enabled(false);
}

void fTapecatchUI::onConnectionClosed() {
    ConnectionStatusText.BackColor(ColorRed);
    log("Connection to realtime data source closed");
    StopButton.Enabled(false);
}

void fTapecatchUI::onConnectionToTWSClosed(bool reconnecting) {
    ConnectionStatusText.BackColor(ColorRed);
    log("Connection to TWS closed");
    // While the engine reconnects, the lights keep their instruments and Stop keeps its state;
    // only a final loss gives the lights back.
    if (reconnecting) {
        log("Attempting to reconnect");
        return;
    }
    clearLights();
    StopButton.Enabled(false);
}

void fTapecatchUI::clearLights() {
    // Lights are given out from 0 upwards without gaps, so the ones in use are exactly those below
    // lightsInUse_. The next listener starts again at index 0.
    for (int32_t i = 0; i < lightsInUse_; ++i) {
        ShortNameText[static_cast<size_t>(i)].Text("");
        DataLightText[static_cast<size_t>(i)].BackColor(SystemColorButtonFace);
    }
    lightsInUse_ = 0;
}

void fTapecatchUI::onTickerListenerAdded(const std::shared_ptr<TickerListener>& listener) {
    if (!listener) return;
    const std::string symbol = localSymbolOf(listener->contract());
    if (lightsInUse_ >= MaxLights) {
        // The seventeenth listener gets -1, which signalOn and signalOff reject, and its signals
        // are not listened to.
        listener->displayIndex(-1);
        log("Can't display ticker for " + symbol);
        return;
    }
    const int32_t index = lightsInUse_++;
    // The index is set before the forwarder is registered, since a signal finds its light through
    // the index alone.
    listener->displayIndex(index);
    listener->addDataSignalListener(forwarder_);
    ShortNameText[static_cast<size_t>(index)].Text(symbol);
}

void fTapecatchUI::signalOn(const DataSignalEvent& ev) {
    if (!ev.source) return;
    const int32_t index = ev.source->displayIndex();
    if (index < 0 || index >= MaxLights) return;
    DataLightText[static_cast<size_t>(index)].BackColor(ColorGreen);
    // Arriving data shows that the connection works, so this also turns a red connection light
    // green. signalOff leaves that light alone, because one quiet instrument says nothing about
    // the connection.
    ConnectionStatusText.BackColor(ColorGreen);
}

void fTapecatchUI::signalOff(const DataSignalEvent& ev) {
    if (!ev.source) return;
    const int32_t index = ev.source->displayIndex();
    if (index < 0 || index >= MaxLights) return;
    DataLightText[static_cast<size_t>(index)].BackColor(SystemColorButtonFace);
}

void fTapecatchUI::notify(const korvane::WriterEvent& ev) {
    // Bar length 5 in minutes gives "5-Minutes", and so the line "5-Minutes bar writer ready for
    // KXM7". A source that is neither a timeframe nor a ticker is ignored.
    std::string subject; // "L-U" for a timeframe, empty for a ticker
    std::string symbol;
    bool isTimeframe = false;
    if (auto tf = std::dynamic_pointer_cast<korvane::Timeframe>(ev.source)) {
        isTimeframe = true;
        subject = std::to_string(tf->barLength()) + "-" +
                  velmora::timePeriodUnitsToString(static_cast<velmora::TimePeriodUnits>(tf->barUnit()));
        symbol = localSymbolOf(tf->Contract());
    } else if (auto ticker = std::dynamic_pointer_cast<korvane::Ticker>(ev.source)) {
        symbol = localSymbolOf(ticker->Contract());
    } else {
        return;
    }
    switch (ev.action) {
    case korvane::WriterReady:
        log(isTimeframe ? subject + " bar writer ready for " + symbol : "Tickfile writer ready for " + symbol);
        break;
    case korvane::WriterNotReady:
        log(isTimeframe ? subject + " bar writer not ready for " + symbol : "Tickfile writer not ready for " + symbol);
        break;
    case korvane::WriterFileCreated:
        log(isTimeframe ? "Writing " + subject + " bars for " + symbol + " to " + ev.filename
                        : "Writing tickdata for " + symbol + " to " + ev.filename);
        break;
    default:
        break;
    }
}

} // namespace tapecatch
