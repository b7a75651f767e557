// How many connections a crawl may have open at once.
#pragma once

inline constexpr int KMaxConnections = 16;
