/*
 * Works out volume, pan and playback speed for mixer channels from where sources are and how they
 * move relative to one listener. Source index and mixer channel number are the same. The position,
 * velocity and distance setters store a value and mark the source or the listener as changed; the
 * mixer learns of it when process() recomputes the active sources concerned and sends the results
 * under the mixer lock. A mark on the listener concerns all active sources. The calls ending in
 * Fixed convert 16.16 values and go through the float calls, so checks and marks stay in one
 * place.
 */
#include "basalt/src/soundlib/Sound3DProcessor.h"

#include "basalt/src/soundlib/SoundDevice.h"
#include "basalt/src/soundlib/SoundLib.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

struct Vec {
    float x = 0, y = 0, z = 0;
};

Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec a)
{
    return static_cast<float>(
        std::sqrt(static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y + static_cast<double>(a.z) * a.z));
}
Vec normalised(Vec a)
{
    // A zero vector comes back unchanged instead of as NaN. process() relies on this for a source
    // at the listener's position, whose direction is zero.
    float len = length(a);
    return len > 0 ? Vec {a.x / len, a.y / len, a.z / len} : a;
}

// Truncates toward zero into lo..hi; NaN gives lo. A plain conversion of a
// float beyond the int range is undefined (and gives INT_MIN on x86).
int32_t saturate(float v, int32_t lo, int32_t hi)
{
    if (!(v > static_cast<float>(lo)))
        return lo;
    // INT32_MAX as a float rounds up to 2147483648, so the test has to be >= to keep that value
    // away from the cast.
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int32_t>(v);
}

float fromFixed(int32_t v)
{
    // 65536 is 1.0 and 98304 is 1.5. A float keeps 24 significant bits, so large values lose their
    // lowest ones.
    return static_cast<float>(v) / 65536.0f;
}
int32_t toFixed(float v)
{
    return saturate(v * 65536.0f, INT32_MIN, INT32_MAX);
}

// Three layers for one mixer channel: values as the caller set them, the same after scaling, and
// the results of the last computation. apply lasts for one process() pass and tells its second
// loop which results are new.
struct Source3D {
    Vec position, velocity;
    float referenceDistance = 1.0f;
    // FLT_MAX means no limit. The linear models then give a factor of about 1, since the distance
    // is divided by a huge span.
    float maxDistance = FLT_MAX;
    float rolloff = 1.0f;
    int32_t pitch = 100;
    int32_t gain = 256;
    int32_t autoStop = 0;
    int32_t changed = 1;
    int32_t active = 0;
    Vec relative, scaledVelocity;
    float scaledReference = 1.0f, scaledMax = FLT_MAX;
    int32_t resultGain = 0, resultPan = 0, resultSpeed = 100;
    int32_t apply = 0;
};

}  // namespace

struct Sound3DProcessor::State {
    SoundDevice* device = nullptr;
    std::vector<Source3D> sources;
    int32_t model = kInverseClamped;
    Vec listenerPosition, listenerVelocity;
    Vec at {0, 0, -1}, up {0, 1, 0};
    float doppler = 1.0f;
    float dopplerVelocity = 1.0f;
    // Scaled velocities are compared with this and must come out in its unit; 343.3 is about the
    // speed in air in metres per second.
    float speedOfSound = 343.3f;
    float scale = 1.0f;
    int32_t listenerChanged = 1;
    int32_t enabled = 1;
    Vec scaledPosition, scaledVelocity, atN {0, 0, -1}, upN {0, 1, 0}, right {1, 0, 0};
    int32_t outputChannels = -1;

    Source3D* source(int32_t index)
    {
        if (index < 0 || static_cast<size_t>(index) >= sources.size())
            return nullptr;
        return &sources[static_cast<size_t>(index)];
    }
};

// If only State cannot be allocated, the caller still gets a processor, and the calls that need
// state_ answer 0 or false. The device is borrowed, so it has to outlive the calls to process().
// The number of sources is fixed here from the mixer's channel count.
Sound3DProcessor* Sound3DProcessor::create(SoundDevice* device)
{
    if (!device || !device->mixer() || !device->mixer()->isOpen())
        return nullptr;
    auto* processor = new (std::nothrow) Sound3DProcessor;
    if (!processor)
        return nullptr;
    processor->state_.reset(new (std::nothrow) State);
    if (processor->state_) {
        processor->state_->device = device;
        int32_t count = device->mixer()->getChannelCount();
        if (count > 0)
            processor->state_->sources.resize(static_cast<size_t>(count));
    }
    return processor;
}

Sound3DProcessor::~Sound3DProcessor() = default;

int32_t Sound3DProcessor::sourceCount() const
{
    return state_ ? static_cast<int32_t>(state_->sources.size()) : 0;
}

// The values come from the last pass that computed this source, which may be several passes back;
// before the first one they are 0, 0 and 100. Each out pointer may be null.
bool Sound3DProcessor::lastResult(int32_t index, int32_t* gain, int32_t* pan, int32_t* speed) const
{
    if (!state_)
        return false;
    Source3D* s = state_->source(index);
    if (!s)
        return false;
    if (gain)
        *gain = s->resultGain;
    if (pan)
        *pan = s->resultPan;
    if (speed)
        *speed = s->resultSpeed;
    return true;
}

// Gives the factor for the source gain from distance d, reference distance r, maximum m and
// rolloff rho. The clamped models first hold d to r..m, so their factor is 1 up to r. With r = 1
// and rho = 1, a distance of 4 gives 1/4 in the inverse models.
static float modelFactor(int32_t model, float d, float r, float m, float rho)
{
    auto clampBoth = [&] {
        // Written as a negated comparison so that a NaN distance becomes r instead of passing
        // through.
        if (!(d > r))
            d = r;
        if (!(d < m))
            d = m;
    };
    // With r = 1, m = 11 and rho = 1, a distance of 6 gives 1 - 5/10 = 0.5. Equal r and m give 1
    // instead of dividing by zero.
    auto linear = [&]() -> float { return m != r ? 1.0f - rho * (d - r) / (m - r) : 1.0f; };
    auto inverse = [&]() -> float {
        // Without clamping u can reach zero: r = 1, rho = 1 and d = 0 make it 0, and the factor is
        // then 1. Close to the listener, d = 0.1 gives 10.
        float u = r + rho * (d - r);
        return r > 0 && u > 0 ? r / u : 1.0f;
    };
    auto exponent = [&]() -> float {
        return d > 0 && r > 0 ? static_cast<float>(std::pow(static_cast<double>(d) / r, -rho)) : 1.0f;
    };
    switch (model) {
    case Sound3DProcessor::kLinear:
        if (!(d < m))
            d = m;
        return linear();
    case Sound3DProcessor::kLinearClamped: clampBoth(); return m < r ? 1.0f : linear();
    case Sound3DProcessor::kInverse: return inverse();
    case Sound3DProcessor::kInverseClamped: clampBoth(); return m < r ? 1.0f : inverse();
    case Sound3DProcessor::kExponent: return exponent();
    case Sound3DProcessor::kExponentClamped: clampBoth(); return m < r ? 1.0f : exponent();
    default: return 1.0f;
    }
}

// Computes the new results first and sends them to the mixer afterwards. A pass that returns 0
// leaves the change marks set, so changes made while disabled are taken up after enable().
int32_t Sound3DProcessor::process()
{
    if (!state_)
        return 0;
    State& st = *state_;
    if (!st.enabled || !st.device)
        return 0;
    SoundMixer* mixer = st.device->mixer();
    if (!mixer)
        return 0;
    if (st.outputChannels <= 0)
        st.outputChannels = st.device->getChannels();
    const bool unitScale = st.scale == 1.0f;
    if (st.listenerChanged) {
        st.scaledPosition = unitScale ? st.listenerPosition : st.listenerPosition * st.scale;
        st.scaledVelocity = unitScale ? st.listenerVelocity : st.listenerVelocity * st.scale;
        st.atN = normalised(st.at);
        st.upN = normalised(st.up);
        // The default at (0, 0, -1) and up (0, 1, 0) give (1, 0, 0). The length is one only when
        // at and up are perpendicular; otherwise pan comes out smaller.
        st.right = cross(st.atN, st.upN);
    }
    for (size_t j = 0; j < st.sources.size(); ++j) {
        Source3D& s = st.sources[j];
        const int32_t channel = static_cast<int32_t>(j);
        // Cleared before the skips below, so that old results are not sent again.
        s.apply = 0;
        // A free channel is passed over with s.changed left as it is, so a pending change of the
        // source is computed once the channel is in use.
        if (!s.active || !(s.changed || st.listenerChanged) || mixer->isChannelFree(channel))
            continue;
        if (unitScale) {
            s.relative = s.position - st.listenerPosition;
            s.scaledVelocity = s.velocity;
            s.scaledReference = s.referenceDistance;
            s.scaledMax = s.maxDistance;
        } else {
            // A positive scale cancels out of the distance factor and pan, which rest on ratios.
            // It counts for velocity, which is compared with the unscaled speedOfSound.
            s.relative = s.position * st.scale - st.scaledPosition;
            s.scaledVelocity = s.velocity * st.scale;
            s.scaledReference = s.referenceDistance * st.scale;
            // FLT_MAX is left alone, as a scale above 1 would turn it into infinity.
            s.scaledMax = s.maxDistance < FLT_MAX ? s.maxDistance * st.scale : s.maxDistance;
        }
        int32_t gain = s.gain;
        if (s.rolloff != 0 && s.maxDistance >= s.referenceDistance) {
            float f = modelFactor(st.model, length(s.relative), s.scaledReference, s.scaledMax, s.rolloff);
            // The mixer takes 0..256; the linear model can leave that range
            // and the inverse and exponent ones grow without bound near the
            // listener.
            gain = saturate(static_cast<float>(s.gain) * f, 0, 256);
        }
        // saturate() truncates, so with a gain of 256 a factor below 1/256 counts as silence and
        // ends the channel. A source gain of 0 does the same. The stored results remain those of
        // the earlier computation.
        if (gain == 0 && s.autoStop) {
            mixer->stopChannel(channel);
            s.changed = 0;
            continue;
        }
        int32_t speed = s.pitch;
        if (st.doppler != 0) {
            // n points from the source to the listener, so vs is positive for an approaching
            // source and vl for a listener moving away.
            Vec n = normalised(Vec {} - s.relative);
            float vl = dot(st.scaledVelocity, n);
            float vs = dot(s.scaledVelocity, n);
            float c = st.speedOfSound * st.dopplerVelocity;
            // With vs at this value the divisor c - doppler * vs would be zero. Holding it to
            // limit - 1 leaves a divisor of about doppler, which is 1 by default.
            float limit = c / st.doppler;
            auto clampV = [limit](float v) {
                if (v >= limit)
                    return limit - 1;
                if (v <= -limit)
                    return 1 - limit;
                return v;
            };
            vl = clampV(vl);
            vs = clampV(vs);
            // With c = 343.3, factor 1, pitch 100 and the listener at rest, a source approaching
            // at 34.33 gives 34330 / 308.97, cut to 111.
            speed = saturate(
                (c - st.doppler * vl) * static_cast<float>(s.pitch) / (c - st.doppler * vs), INT32_MIN, INT32_MAX);
        }
        int32_t pan = 0;
        if (st.outputChannels > 1) {
            Vec p = s.relative;
            // Taking out the part along up leaves the direction in the listener's horizontal
            // plane, so height does not alter pan. A source as far ahead as to the right gives
            // 0.707 * 256, cut to 181; one directly overhead leaves a zero vector and pan 0.
            float t = dot(p, st.upN);
            Vec q = normalised(p - st.upN * t);
            pan = static_cast<int32_t>(dot(q, st.right) * 256.0f);
            float behind = dot(q, st.atN);
            // Sources behind the listener lose up to half their gain: 200 becomes 100 directly
            // behind, while one exactly at the side keeps its 200.
            if (behind < 0 && gain > 0)
                gain = static_cast<int32_t>((1.0f + 0.5f * behind) * static_cast<float>(gain));
        }
        s.resultGain = gain;
        s.resultPan = pan;
        s.resultSpeed = speed;
        s.apply = 1;
        s.changed = 0;
    }
    if (SndMixerLock hold(st.device); hold.held()) {
        for (size_t j = 0; j < st.sources.size(); ++j) {
            Source3D& s = st.sources[j];
            if (s.apply)
                mixer->setChannelPanVolumeSpeed(static_cast<int32_t>(j), s.resultPan, s.resultGain, s.resultSpeed);
        }
    }
    // Must stay after the first loop, where the sources test it; cleared earlier, unchanged
    // sources would miss the listener's move.
    st.listenerChanged = 0;
    return 1;
}

int32_t Sound3DProcessor::enable()
{
    if (!state_)
        return 0;
    state_->enabled = 1;
    return 1;
}

// Only stops further passes: the mixer keeps the values sent last, and the setters go on storing.
int32_t Sound3DProcessor::disable()
{
    if (!state_)
        return 0;
    state_->enabled = 0;
    return 1;
}

// 63 is 1 + 2 + 4 + 8 + 16 + 32, one bit for each value setDistanceModel() accepts.
int32_t Sound3DProcessor::getDistanceModels(int32_t* mask)
{
    if (!mask)
        return 0;
    *mask = 63;
    return 1;
}

// Also switches processing on again after disable(). No source is marked as changed, so a gain
// follows the new model when its source is next recomputed.
int32_t Sound3DProcessor::setDistanceModel(int32_t model)
{
    if (!state_)
        return 0;
    state_->enabled = 1;
    switch (model) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32: state_->model = model; return 1;
    default: return 0;
    }
}

int32_t Sound3DProcessor::getDistanceModel(int32_t* model)
{
    if (!state_ || !model)
        return 0;
    *model = state_->model;
    return 1;
}

// Declares s and returns 0 from the enclosing function for a bad index or missing state. It
// expands to several statements, so it cannot be the body of an unbraced if; the semicolon at the
// place of use ends the last one.
#define SOURCE_OR_ZERO(index)                                                                                          \
    Source3D* s = state_ ? state_->source(index) : nullptr;                                                            \
    if (!s)                                                                                                            \
    return 0

int32_t Sound3DProcessor::activateSource(int32_t index)
{
    SOURCE_OR_ZERO(index);
    s->active = 1;
    s->changed = 1;
    return 1;
}

// Makes no call to the mixer, so the channel keeps the values it was last given.
int32_t Sound3DProcessor::deactivateSource(int32_t index)
{
    SOURCE_OR_ZERO(index);
    s->active = 0;
    return 1;
}

int32_t Sound3DProcessor::isSourceActive(int32_t index)
{
    SOURCE_OR_ZERO(index);
    return s->active;
}

int32_t Sound3DProcessor::setSourceAutoStop(int32_t index, int32_t flag)
{
    SOURCE_OR_ZERO(index);
    s->autoStop = flag;
    s->changed = 1;
    return 1;
}

int32_t Sound3DProcessor::setSourcePitch(int32_t index, int32_t percent)
{
    SOURCE_OR_ZERO(index);
    s->pitch = percent;
    s->changed = 1;
    return 1;
}

int32_t Sound3DProcessor::setSourceGain(int32_t index, int32_t gain)
{
    SOURCE_OR_ZERO(index);
    if (gain < 0 || gain > 256)
        return 0;
    s->gain = gain;
    s->changed = 1;
    return 1;
}

int32_t Sound3DProcessor::getSourceAutoStop(int32_t index, int32_t* flag)
{
    SOURCE_OR_ZERO(index);
    if (!flag)
        return 0;
    *flag = s->autoStop;
    return 1;
}

int32_t Sound3DProcessor::getSourcePitch(int32_t index, int32_t* percent)
{
    SOURCE_OR_ZERO(index);
    if (!percent)
        return 0;
    *percent = s->pitch;
    return 1;
}

int32_t Sound3DProcessor::getSourceGain(int32_t index, int32_t* gain)
{
    SOURCE_OR_ZERO(index);
    if (!gain)
        return 0;
    *gain = s->gain;
    return 1;
}

static int32_t setVec(Vec* v, float x, float y, float z, int32_t* changed)
{
    *v = {x, y, z};
    *changed = 1;
    return 1;
}

// All or nothing: with one null pointer no value is written.
static int32_t getVec(const Vec& v, float* x, float* y, float* z)
{
    if (!x || !y || !z)
        return 0;
    *x = v.x, *y = v.y, *z = v.z;
    return 1;
}

int32_t Sound3DProcessor::setListenerPosition(float x, float y, float z)
{
    return state_ ? setVec(&state_->listenerPosition, x, y, z, &state_->listenerChanged) : 0;
}

int32_t Sound3DProcessor::setListenerVelocity(float x, float y, float z)
{
    return state_ ? setVec(&state_->listenerVelocity, x, y, z, &state_->listenerChanged) : 0;
}

// Neither vector needs unit length, since process() normalises copies; the getter returns them as
// given here.
int32_t Sound3DProcessor::setListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    if (!state_)
        return 0;
    state_->at = {atX, atY, atZ};
    state_->up = {upX, upY, upZ};
    state_->listenerChanged = 1;
    return 1;
}

// 0 switches the Doppler step off, and a negative factor is refused with the old one kept. The
// listener's mark is used because the factor affects all sources.
int32_t Sound3DProcessor::setDopplerFactor(float factor)
{
    if (!state_ || factor < 0)
        return 0;
    state_->doppler = factor;
    state_->listenerChanged = 1;
    return 1;
}

int32_t Sound3DProcessor::setDistanceScale(float scale)
{
    if (!state_)
        return 0;
    state_->scale = scale;
    state_->listenerChanged = 1;
    return 1;
}

int32_t Sound3DProcessor::getListenerPosition(float* x, float* y, float* z)
{
    return state_ ? getVec(state_->listenerPosition, x, y, z) : 0;
}

int32_t Sound3DProcessor::getListenerVelocity(float* x, float* y, float* z)
{
    return state_ ? getVec(state_->listenerVelocity, x, y, z) : 0;
}

// The up pointers are checked before getVec() writes the at vector, so a null pointer cannot leave
// half an answer.
int32_t Sound3DProcessor::getListenerOrientation(float* atX, float* atY, float* atZ, float* upX, float* upY, float* upZ)
{
    if (!state_ || !upX || !upY || !upZ)
        return 0;
    if (!getVec(state_->at, atX, atY, atZ))
        return 0;
    return getVec(state_->up, upX, upY, upZ);
}

// Writes 0 even without state, which lets getDopplerFactorFixed() convert the value before it
// returns the result code. getDistanceScale() does the same for its fixed form.
int32_t Sound3DProcessor::getDopplerFactor(float* factor)
{
    if (!factor)
        return 0;
    *factor = state_ ? state_->doppler : 0;
    return state_ ? 1 : 0;
}

int32_t Sound3DProcessor::getDistanceScale(float* scale)
{
    if (!scale)
        return 0;
    *scale = state_ ? state_->scale : 0;
    return state_ ? 1 : 0;
}

int32_t Sound3DProcessor::setSourcePosition(int32_t index, float x, float y, float z)
{
    SOURCE_OR_ZERO(index);
    return setVec(&s->position, x, y, z, &s->changed);
}

int32_t Sound3DProcessor::setSourceVelocity(int32_t index, float x, float y, float z)
{
    SOURCE_OR_ZERO(index);
    return setVec(&s->velocity, x, y, z, &s->changed);
}

int32_t Sound3DProcessor::setSourceReferenceDistance(int32_t index, float distance)
{
    SOURCE_OR_ZERO(index);
    s->referenceDistance = distance;
    s->changed = 1;
    return 1;
}

// A maximum below the reference distance switches distance attenuation off in process().
int32_t Sound3DProcessor::setSourceMaxDistance(int32_t index, float distance)
{
    SOURCE_OR_ZERO(index);
    s->maxDistance = distance;
    s->changed = 1;
    return 1;
}

int32_t Sound3DProcessor::setSourceRolloff(int32_t index, float factor)
{
    SOURCE_OR_ZERO(index);
    s->rolloff = factor;
    s->changed = 1;
    return 1;
}

int32_t Sound3DProcessor::getSourcePosition(int32_t index, float* x, float* y, float* z)
{
    SOURCE_OR_ZERO(index);
    return getVec(s->position, x, y, z);
}

int32_t Sound3DProcessor::getSourceVelocity(int32_t index, float* x, float* y, float* z)
{
    SOURCE_OR_ZERO(index);
    return getVec(s->velocity, x, y, z);
}

static int32_t getOne(float value, float* out)
{
    if (!out)
        return 0;
    *out = value;
    return 1;
}

int32_t Sound3DProcessor::getSourceReferenceDistance(int32_t index, float* distance)
{
    SOURCE_OR_ZERO(index);
    return getOne(s->referenceDistance, distance);
}

int32_t Sound3DProcessor::getSourceMaxDistance(int32_t index, float* distance)
{
    SOURCE_OR_ZERO(index);
    return getOne(s->maxDistance, distance);
}

int32_t Sound3DProcessor::getSourceRolloff(int32_t index, float* factor)
{
    SOURCE_OR_ZERO(index);
    return getOne(s->rolloff, factor);
}

// 16.16 forms over the float ones.

int32_t Sound3DProcessor::setListenerPositionFixed(int32_t x, int32_t y, int32_t z)
{
    return setListenerPosition(fromFixed(x), fromFixed(y), fromFixed(z));
}

int32_t Sound3DProcessor::setListenerVelocityFixed(int32_t x, int32_t y, int32_t z)
{
    return setListenerVelocity(fromFixed(x), fromFixed(y), fromFixed(z));
}

int32_t Sound3DProcessor::setListenerOrientationFixed(
    int32_t atX, int32_t atY, int32_t atZ, int32_t upX, int32_t upY, int32_t upZ)
{
    return setListenerOrientation(
        fromFixed(atX), fromFixed(atY), fromFixed(atZ), fromFixed(upX), fromFixed(upY), fromFixed(upZ));
}

int32_t Sound3DProcessor::setDopplerFactorFixed(int32_t factor)
{
    return setDopplerFactor(fromFixed(factor));
}

int32_t Sound3DProcessor::setDistanceScaleFixed(int32_t scale)
{
    return setDistanceScale(fromFixed(scale));
}

// ok has to be tested first, as a getter that failed has written nothing to the floats. The out
// pointers are not tested here, so the callers check them beforehand.
static int32_t toFixed3(int32_t ok, float x, float y, float z, int32_t* ox, int32_t* oy, int32_t* oz)
{
    if (!ok)
        return 0;
    *ox = toFixed(x), *oy = toFixed(y), *oz = toFixed(z);
    return 1;
}

int32_t Sound3DProcessor::getListenerPositionFixed(int32_t* x, int32_t* y, int32_t* z)
{
    float fx, fy, fz;
    if (!x || !y || !z)
        return 0;
    int32_t ok = getListenerPosition(&fx, &fy, &fz);
    return toFixed3(ok, fx, fy, fz, x, y, z);
}

int32_t Sound3DProcessor::getListenerVelocityFixed(int32_t* x, int32_t* y, int32_t* z)
{
    float fx, fy, fz;
    if (!x || !y || !z)
        return 0;
    int32_t ok = getListenerVelocity(&fx, &fy, &fz);
    return toFixed3(ok, fx, fy, fz, x, y, z);
}

int32_t Sound3DProcessor::getListenerOrientationFixed(
    int32_t* atX, int32_t* atY, int32_t* atZ, int32_t* upX, int32_t* upY, int32_t* upZ)
{
    float v[6];
    if (!atX || !atY || !atZ || !upX || !upY || !upZ)
        return 0;
    if (!getListenerOrientation(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]))
        return 0;
    toFixed3(1, v[0], v[1], v[2], atX, atY, atZ);
    return toFixed3(1, v[3], v[4], v[5], upX, upY, upZ);
}

int32_t Sound3DProcessor::getDopplerFactorFixed(int32_t* factor)
{
    float f;
    if (!factor)
        return 0;
    int32_t ok = getDopplerFactor(&f);
    *factor = toFixed(f);
    return ok;
}

int32_t Sound3DProcessor::getDistanceScaleFixed(int32_t* scale)
{
    float f;
    if (!scale)
        return 0;
    int32_t ok = getDistanceScale(&f);
    *scale = toFixed(f);
    return ok;
}

int32_t Sound3DProcessor::setSourcePositionFixed(int32_t index, int32_t x, int32_t y, int32_t z)
{
    return setSourcePosition(index, fromFixed(x), fromFixed(y), fromFixed(z));
}

int32_t Sound3DProcessor::setSourceVelocityFixed(int32_t index, int32_t x, int32_t y, int32_t z)
{
    return setSourceVelocity(index, fromFixed(x), fromFixed(y), fromFixed(z));
}

int32_t Sound3DProcessor::setSourceReferenceDistanceFixed(int32_t index, int32_t distance)
{
    return setSourceReferenceDistance(index, fromFixed(distance));
}

// INT32_MAX arrives as 32768.0, a real limit, so the unlimited FLT_MAX cannot be set through this
// form.
int32_t Sound3DProcessor::setSourceMaxDistanceFixed(int32_t index, int32_t distance)
{
    return setSourceMaxDistance(index, fromFixed(distance));
}

int32_t Sound3DProcessor::setSourceRolloffFixed(int32_t index, int32_t factor)
{
    return setSourceRolloff(index, fromFixed(factor));
}

int32_t Sound3DProcessor::getSourcePositionFixed(int32_t index, int32_t* x, int32_t* y, int32_t* z)
{
    float fx, fy, fz;
    if (!x || !y || !z)
        return 0;
    int32_t ok = getSourcePosition(index, &fx, &fy, &fz);
    return toFixed3(ok, fx, fy, fz, x, y, z);
}

int32_t Sound3DProcessor::getSourceVelocityFixed(int32_t index, int32_t* x, int32_t* y, int32_t* z)
{
    float fx, fy, fz;
    if (!x || !y || !z)
        return 0;
    int32_t ok = getSourceVelocity(index, &fx, &fy, &fz);
    return toFixed3(ok, fx, fy, fz, x, y, z);
}

static int32_t oneFixed(int32_t ok, float value, int32_t* out)
{
    if (!ok)
        return 0;
    *out = toFixed(value);
    return 1;
}

int32_t Sound3DProcessor::getSourceReferenceDistanceFixed(int32_t index, int32_t* distance)
{
    float f;
    if (!distance)
        return 0;
    int32_t ok = getSourceReferenceDistance(index, &f);
    return oneFixed(ok, f, distance);
}

// The default FLT_MAX reads as INT32_MAX here, because toFixed() saturates.
int32_t Sound3DProcessor::getSourceMaxDistanceFixed(int32_t index, int32_t* distance)
{
    float f;
    if (!distance)
        return 0;
    int32_t ok = getSourceMaxDistance(index, &f);
    return oneFixed(ok, f, distance);
}

int32_t Sound3DProcessor::getSourceRolloffFixed(int32_t index, int32_t* factor)
{
    float f;
    if (!factor)
        return 0;
    int32_t ok = getSourceRolloff(index, &f);
    return oneFixed(ok, f, factor);
}
