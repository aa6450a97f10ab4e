// A timer on the test loop's virtual clock counts three expiries into a parameter collection; exits 0 when
// the collection holds what the timer wrote.
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "runtime/IntervalTimer.h"

#include <cstdint>
#include <cstdio>
#include <string>

int main() {
    int ticks = 0;
    std::string result;
    {
        platform::ManualLoop loop;
        auto params = knobbox::createParameters();
        auto timer =
            chronel::createIntervalTimer(platform::Variant(int32_t(100)), chronel::ExpiryTimeUnitMilliseconds, 100);
        platform::Connection expired = timer->TimerExpired.connect([&] {
            params->setParameterValue("Ticks", std::to_string(++ticks));
            if (ticks == 3) timer->StopTimer();
        });
        timer->StartTimer();
        loop.advance(1000);
        result = params->getParameterValue("ticks", "none");
    }
    std::printf("ticks: %s\n", result.c_str());
    return ticks == 3 && result == "3" ? 0 : 1;
}
