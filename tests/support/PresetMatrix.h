// Every factory preset through the whole plug-in at one host rate, with every
// up-sampling setting, in 32-bit and 64-bit samples, playing the test signal
// set: the output is finite, carries no DC above -60 dBFS, float and double
// agree to within -60 dB of the signal, and the peak lies between -40 and
// +6 dBFS. Prints one row per preset and setting (peak, RMS, DC, the
// float-double difference) for the notes.
#pragma once

namespace Tolmer::listening {

// Runs the checks for factory preset `preset` (1..7) at `rate`.
void checkPresetAtRate(int preset, double rate);

}  // namespace Tolmer::listening
