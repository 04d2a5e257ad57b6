/*
 * Keeps a listener and a set of sources and turns their geometry into mixer settings.
 * SoundDevice::set3DMode makes an instance through create; callers then activate sources by index,
 * set positions and velocities, and call process to hand the results to the mixer. A source index
 * is a mixer channel number, as the playback functions pass it. While a source is active,
 * sndSetChannelVolume goes to setSourceGain instead of the mixer, and sndPlayDecoder deactivates
 * the source of the channel it starts.
 */
#pragma once
// Positions every mixer channel of a device in space relative to one
// listener and turns distance, direction and motion into gain, pan and
// speed (with Doppler shift). Geometry is single-precision; each setter and
// getter of geometry also exists in 16.16 fixed point.
#include <cstdint>
#include <memory>

class SoundDevice;

// The device that made a processor through set3DMode owns it and deletes it in its destructor and
// at the start of each further set3DMode call. A pointer taken from get3DProcessor must not be
// kept across either.
class Sound3DProcessor {
public:
    // Each value is a single bit, so several models fit into one mask: kLinear and kInverse
    // together are 1 | 4 = 5.
    enum DistanceModel : int32_t {
        kLinear = 1,
        kLinearClamped = 2,
        kInverse = 4,
        kInverseClamped = 8,
        kExponent = 16,
        kExponentClamped = 32,
    };

    // Null unless the device is open.
    static Sound3DProcessor* create(SoundDevice* device);
    ~Sound3DProcessor();

    // The same number as mode 2, which SoundDevice::set3DMode accepts to make a processor.
    int32_t getType() { return 2; }
    // Computes the changed sources and applies them to the mixer in one
    // locked batch.
    int32_t process();
    int32_t enable();
    int32_t disable();
    int32_t getDistanceModels(int32_t* mask);
    int32_t setDistanceModel(int32_t model);
    int32_t getDistanceModel(int32_t* model);
    int32_t activateSource(int32_t index);
    int32_t deactivateSource(int32_t index);
    int32_t isSourceActive(int32_t index);
    int32_t setSourceAutoStop(int32_t index, int32_t flag);
    int32_t setSourcePitch(int32_t index, int32_t percent);
    int32_t setSourceGain(int32_t index, int32_t gain);
    int32_t getSourceAutoStop(int32_t index, int32_t* flag);
    int32_t getSourcePitch(int32_t index, int32_t* percent);
    int32_t getSourceGain(int32_t index, int32_t* gain);
    int32_t setListenerPosition(float x, float y, float z);
    int32_t setListenerVelocity(float x, float y, float z);
    int32_t setListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // A negative Doppler factor is refused.
    int32_t setDopplerFactor(float factor);
    int32_t setDistanceScale(float scale);
    int32_t getListenerPosition(float* x, float* y, float* z);
    int32_t getListenerVelocity(float* x, float* y, float* z);
    int32_t getListenerOrientation(float* atX, float* atY, float* atZ, float* upX, float* upY, float* upZ);
    int32_t getDopplerFactor(float* factor);
    int32_t getDistanceScale(float* scale);
    int32_t setSourcePosition(int32_t index, float x, float y, float z);
    int32_t setSourceVelocity(int32_t index, float x, float y, float z);
    int32_t setSourceReferenceDistance(int32_t index, float distance);
    int32_t setSourceMaxDistance(int32_t index, float distance);
    int32_t setSourceRolloff(int32_t index, float factor);
    int32_t getSourcePosition(int32_t index, float* x, float* y, float* z);
    int32_t getSourceVelocity(int32_t index, float* x, float* y, float* z);
    int32_t getSourceReferenceDistance(int32_t index, float* distance);
    int32_t getSourceMaxDistance(int32_t index, float* distance);
    int32_t getSourceRolloff(int32_t index, float* factor);

    // In 16.16 the low 16 bits hold the fraction: 1.0 is 65536, 2.5 is 163840 and -0.5 is -32768.
    // An int32_t therefore spans -32768 to just under 32768 in steps of 1/65536, a much narrower
    // range than a float has.
    int32_t setListenerPositionFixed(int32_t x, int32_t y, int32_t z);
    int32_t setListenerVelocityFixed(int32_t x, int32_t y, int32_t z);
    int32_t setListenerOrientationFixed(int32_t atX, int32_t atY, int32_t atZ, int32_t upX, int32_t upY, int32_t upZ);
    int32_t setDopplerFactorFixed(int32_t factor);
    int32_t setDistanceScaleFixed(int32_t scale);
    int32_t getListenerPositionFixed(int32_t* x, int32_t* y, int32_t* z);
    int32_t getListenerVelocityFixed(int32_t* x, int32_t* y, int32_t* z);
    int32_t getListenerOrientationFixed(
        int32_t* atX, int32_t* atY, int32_t* atZ, int32_t* upX, int32_t* upY, int32_t* upZ);
    int32_t getDopplerFactorFixed(int32_t* factor);
    int32_t getDistanceScaleFixed(int32_t* scale);
    int32_t setSourcePositionFixed(int32_t index, int32_t x, int32_t y, int32_t z);
    int32_t setSourceVelocityFixed(int32_t index, int32_t x, int32_t y, int32_t z);
    int32_t setSourceReferenceDistanceFixed(int32_t index, int32_t distance);
    int32_t setSourceMaxDistanceFixed(int32_t index, int32_t distance);
    int32_t setSourceRolloffFixed(int32_t index, int32_t factor);
    int32_t getSourcePositionFixed(int32_t index, int32_t* x, int32_t* y, int32_t* z);
    int32_t getSourceVelocityFixed(int32_t index, int32_t* x, int32_t* y, int32_t* z);
    int32_t getSourceReferenceDistanceFixed(int32_t index, int32_t* distance);
    int32_t getSourceMaxDistanceFixed(int32_t index, int32_t* distance);
    int32_t getSourceRolloffFixed(int32_t index, int32_t* factor);

    // Results of the last process for a source (tests, diagnostics).
    bool lastResult(int32_t index, int32_t* gain, int32_t* pan, int32_t* speed) const;
    int32_t sourceCount() const;

    // Only declared here, so its layout can change without touching code that includes this
    // header.
    struct State;

private:
    Sound3DProcessor() = default;
    // State is incomplete here and unique_ptr needs the full type to delete it, so the destructor
    // must be defined where State is.
    std::unique_ptr<State> state_;
};
