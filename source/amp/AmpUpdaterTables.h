// The knob tables of the amp alone (the editor shows no value from them):
// the control tapers of the front-panel knobs, the damping table of
// "Dumping Factor" and the LOUDNESS1 taper of the channel networks.
// Compile-time constants, one copy per sample type.
#pragma once

#include "amp/design/TaperTable.h"

namespace Tolmer {

namespace detail {

inline constexpr double kLoudnessKnots[9] = {0, 1, 2, 4, 6, 7, 8, 9, 10};
inline constexpr double kLoudness1Values[9] = {0, 0.0065, 0.027, 0.058, 0.09, 0.28, 0.57, 0.99, 0.998};
inline constexpr double kLoudness2Values[9] = {0, 0.0065, 0.03, 0.062, 0.105, 0.28, 0.57, 0.99, 1};
inline constexpr double kBassKnots[8] = {0, 1, 2, 6, 7, 8, 9, 10};
inline constexpr double kBassValues[8] = {0, 0.008, 0.028, 0.11, 0.31, 0.67, 0.99, 1};
inline constexpr double kTrebleKnots[7] = {0, 1, 2, 5, 6, 9, 10};
inline constexpr double kTrebleValues[7] = {0, 0.0065, 0.13, 0.5, 0.61, 0.99, 1};
inline constexpr double kMiddleKnots[4] = {0, 1, 4, 10};
inline constexpr double kMiddleValues[4] = {0, 0.043, 0.4, 0.97};
inline constexpr double kPresenceKnots[4] = {0, 8, 9, 10};
inline constexpr double kPresenceValues[4] = {0, 0.8, 0.92, 0.97};
inline constexpr double kDampingKnots[6] = {0, 2, 5, 8, 9, 10};
inline constexpr double kDampingValues[6] = {4, 2.5, 1, 0.2, 0.01, 0};
inline constexpr double kLoudness1NetworkKnots[6] = {0, 1, 4, 8, 9, 10};
inline constexpr double kLoudness1NetworkValues[6] = {0, 0.015, 0.11, 0.57, 0.99, 0.998};

}  // namespace detail

template <typename T>
inline constexpr TaperTable<T, 9> kLoudness1Taper = makeTaperTable<T>(detail::kLoudnessKnots, detail::kLoudness1Values);
template <typename T>
inline constexpr TaperTable<T, 9> kLoudness2Taper = makeTaperTable<T>(detail::kLoudnessKnots, detail::kLoudness2Values);
template <typename T>
inline constexpr TaperTable<T, 8> kBassTaper = makeTaperTable<T>(detail::kBassKnots, detail::kBassValues);
template <typename T>
inline constexpr TaperTable<T, 7> kTrebleTaper = makeTaperTable<T>(detail::kTrebleKnots, detail::kTrebleValues);
template <typename T>
inline constexpr TaperTable<T, 4> kMiddleTaper = makeTaperTable<T>(detail::kMiddleKnots, detail::kMiddleValues);
template <typename T>
inline constexpr TaperTable<T, 4> kPresenceTaper = makeTaperTable<T>(detail::kPresenceKnots, detail::kPresenceValues);
template <typename T>
inline constexpr TaperTable<T, 6> kDampingTable = makeTaperTable<T>(detail::kDampingKnots, detail::kDampingValues);
// Wiper of the channel-1 volume pot as the channel networks see LOUDNESS1.
template <typename T>
inline constexpr TaperTable<T, 6> kLoudness1NetworkTaper =
    makeTaperTable<T>(detail::kLoudness1NetworkKnots, detail::kLoudness1NetworkValues);

}  // namespace Tolmer
