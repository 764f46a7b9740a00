// The networks between the triode stages, one designer per channel mode:
//  - "Ch.1 High"/"Ch.1 Low": the channel-1 volume network after stage 1, with
//    the undriven channel-2 side loading the mixing node;
//  - "Ch.2 High"/"Ch.2 Low": the channel-2 volume network after stage 2, loaded
//    by the channel-1 side and the first stage's plate;
//  - "Jump": the channel-1 network, and a branch carrying stage 2 through the
//    same mixer from the channel-2 side;
//  - "Parallel": the channel-1 and the channel-2 networks;
//  - "Cascade", "Ch.High", "Ch.Low": the couplings of the chained stages.
// Each network's transfer function is built from its component values, mapped
// to z with the damped, prewarped bilinear transform and realised as a chain of
// integrators. The designers also return the gains their sections apply.
#pragma once

#include "amp/design/SectionTargets.h"

namespace Tolmer::design {

// Parts read by the channel-network designers (ohms, farads; tapers 0..1). The
// first group mirrors the circuit's members; the second are looked up from their
// knobs by the caller at every design (R44, C3..C5 from their E12 tables, ...).
struct ChannelNetworkParts {
    int channelMode = 0;
    double loudness1Taper = 0.0;
    double loudness2Taper = 0.0;
    double partVR3 = 1000000.0;
    double partVR4 = 1000000.0;
    double partR2 = 820.0;
    double partR7 = 100000.0;
    double partR8 = 100000.0;
    double partR9 = 470000.0;
    double partR10 = 470000.0;
    double partR11 = 820.0;

    double partR44 = 0.0;
    double partR46 = 0.0;
    double partC3 = 0.0;
    double partC4 = 0.0;
    double partC5 = 0.0;
    double partC6 = 0.0;
    double partC26 = 0.0;
    double partC27 = 0.0;
};

struct ChannelNetworkDesign {
    double channelGain = 0.0;  // written by every designer
    bool channel1GainWritten = false;
    double channel1Gain = 0.0;  // "Cascade"
    bool channel2GainWritten = false;
    double channel2Gain = 0.0;  // "Ch.High", "Ch.Low"
    SectionTargets<10> channelNetwork1;
    SectionTargets<10> jumpNetwork2;
    SectionTargets<12> channelNetwork2;
    SectionTargets<4> cascadeCoupling;
    SectionTargets<7> lowInputSection;
    SectionTargets<6> highLowSection;
    SectionTargets<8> cascadeHighSection;
};

// Prewarp of the channel networks: 2π·5 kHz, or 0.96·π·fs when that is lower.
inline constexpr double kChannelNetworkPrewarpCap = 31415.926535897932;

// A channel mode as the designers read it: 0..8, anything else clamped (NaN: 0).
int clampChannelMode(double mode);

// Every designer takes the "LOUDNESS1" position x in its network taper and the
// oversampled rate fs (Hz). The channel-2 network ("Ch.2", "Parallel") takes x
// as the wiper of the undriven channel-1 pot, the Jump branch takes it limited
// to 0.97; the other networks ignore it.
ChannelNetworkDesign designChannelNetwork1(const ChannelNetworkParts& parts, double x, double fs);
ChannelNetworkDesign designChannelNetwork2(const ChannelNetworkParts& parts, double x, double fs);
ChannelNetworkDesign designChannelNetworkJump(const ChannelNetworkParts& parts, double x, double fs);
ChannelNetworkDesign designChannelNetworkParallel(const ChannelNetworkParts& parts, double x, double fs);
ChannelNetworkDesign designChannelNetworkCascade(const ChannelNetworkParts& parts, double x, double fs);
ChannelNetworkDesign designChannelNetworkHigh(const ChannelNetworkParts& parts, double x, double fs);
ChannelNetworkDesign designChannelNetworkLow(const ChannelNetworkParts& parts, double x, double fs);

// The designer of parts.channelMode (clamped to the modes).
ChannelNetworkDesign designChannelNetworks(const ChannelNetworkParts& parts, double x, double fs);

}  // namespace Tolmer::design
