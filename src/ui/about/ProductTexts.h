// The product texts shown by the splash and the about box, and the maker's web address.
#pragma once

inline constexpr const char* kProductNameVersion = "Vexal  (Ver. 1.00)";
inline constexpr const char* kProductDescription = "Serial Port Terminal";
inline constexpr const char* kProductBuild = "Build 2026-01-15";
inline constexpr const char* kProductMaker = "BELMORIS QUADREL CO.,LTD.";
inline constexpr const char* kProductTagLine = "Simple and high performance";

// The address the about box's link opens, and the text the link shows.
inline constexpr const char* kMakerSiteUrl = "https://www.belmoris-quadrel.example/vexal/";
inline constexpr const char* kMakerSiteText = "www.belmoris-quadrel.example";
