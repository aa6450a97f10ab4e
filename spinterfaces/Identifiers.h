// The interface identifiers under which the provider interfaces were published. Providers and the library
// are C++ and find each other's roles with dynamic casts; the identifiers are kept so that a bridge to an
// outside component, or a stored configuration that names an interface, can still refer to them.
#pragma once
#include <string_view>

namespace korvanesp::iid {

inline constexpr std::string_view ICommonServiceProvider = "{E73F0227-2461-46CC-9156-1D928CB72E6D}";
inline constexpr std::string_view ICommonServiceConsumer = "{0D39F668-74E4-4EFF-93EE-A10EBC859A0A}";
inline constexpr std::string_view IStreamingDataConsumer = "{B5346903-42BB-47F2-A512-E536DAC2068A}";
inline constexpr std::string_view IRealtimeDataServiceProvider = "{3D543626-71E7-4246-824F-4D0B84C2206F}";
inline constexpr std::string_view IRealtimeDataReader = "{DE66F953-6909-42B8-ABA3-157C5980FFF4}";
inline constexpr std::string_view IRealtimeDataInputServiceConsumer = "{4F690D6E-0742-46C0-9C2D-379C2A827AA4}";
inline constexpr std::string_view IBarDataServiceProvider = "{6ED71D32-5B6D-4048-ACD7-D49080FCD6E4}";
inline constexpr std::string_view IBarDataReader = "{43E4982A-B79C-4B64-A3CE-3D241FCB944A}";
inline constexpr std::string_view IBarDataWriter = "{71C6E4FD-A87B-46EC-838E-84279A8C3E73}";
inline constexpr std::string_view IBarDataConsumer = "{792B8EA3-3E91-4461-9F6E-ED28D34EBFC7}";
inline constexpr std::string_view IBarDataInputServiceConsumer = "{B28ED913-546D-42FB-A495-F0AA0B1DED1F}";
inline constexpr std::string_view IBarDataOutputServiceConsumer = "{26F2BC53-234C-4C2C-AE58-734EB96A85B8}";
inline constexpr std::string_view ITickfileOutputServiceConsumer = "{2F0370B1-3173-46EE-B087-35583ACB6864}";
inline constexpr std::string_view IOrder = "{A0F1AB28-FACB-4C2C-AD04-0CC504CBCCA2}";
inline constexpr std::string_view IExecution = "{E8C72F3E-A0A4-4FBC-ABF9-062ADDE15FC0}";

} // namespace korvanesp::iid
