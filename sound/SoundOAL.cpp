#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sound/SoundSystemOAL.h"

#include "sound/OggStream.h"
#include "sound/OpenAL.h"

void CheckAlError() {
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) std::printf("AL error: %d\n", error);
}

SoundOAL::SoundOAL(SoundSystemOAL* owner) : owner_(owner), format_(AL_FORMAT_MONO16) {}

SoundOAL::~SoundOAL() {
    // A channel still playing this sound would read a freed buffer or stream.
    if (owner_) owner_->StopChannelsPlaying(this);
    // A buffer of a device that is gone went with it (its name may be another's now).
    if (buffer_ != 0 && owner_ && owner_->isAvailable() && bufferDevice_ == owner_->DeviceNumber()) {
        alDeleteBuffers(1, &buffer_);
        CheckAlError();
    }
}

std::vector<char> SoundOAL::DecodeWhole() const {
    OggStream stream;
    if (!stream.Open(data_.data(), data_.size())) return {};
    // Never more than the longest sound decoded whole could hold, whatever the stream claims.
    const std::size_t maxBytes =
        static_cast<std::size_t>(kStreamFromSeconds) * static_cast<std::size_t>(rate_) * stream.Channels() * 2u;
    stream.ReadAll(maxBytes);
    return stream.Pcm();
}

SoundName SoundOAL::Buffer() {
    if (streamed_ || !owner_) return 0;
    if (bufferDevice_ != owner_->DeviceNumber()) buffer_ = 0;
    if (buffer_ == 0 && owner_->isAvailable()) {
        const std::vector<char> pcm = DecodeWhole();
        if (pcm.empty()) return 0;
        alGenBuffers(1, &buffer_);
        alBufferData(buffer_, format_, pcm.data(), static_cast<ALsizei>(pcm.size()), static_cast<ALsizei>(rate_));
        CheckAlError();
        bufferDevice_ = owner_->DeviceNumber();
    }
    return buffer_;
}

bool SoundOAL::Load(const void* data, int size) {
    if (!data || size <= 0) return false;
    data_.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);

    OggStream stream;
    if (!stream.Open(data_.data(), data_.size())) return false;
    const int channels = stream.Channels();
    rate_ = stream.Rate();
    if (channels < 1 || channels > 2 || rate_ <= 0 || rate_ > OggStream::kMaxRate || stream.PcmTotal() <= 0) {
        return false;
    }
    format_ = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const double ms = std::trunc(stream.TimeTotal() * 1000.0);
    length_ = ms >= 0 && ms <= std::numeric_limits<int>::max() ? static_cast<int>(ms) : 0;

    if (stream.PcmTotal() / rate_ < kStreamFromSeconds) {
        // Decoded whole into a buffer on the device; with none yet, only to see that it
        // decodes (its buffer is made when a device comes).
        if (owner_ && owner_->isAvailable()) return Buffer() != 0;
        return !DecodeWhole().empty();
    }
    streamed_ = true;
    // A long sound whose first chunk does not decode would play nothing.
    return stream.ReadChunk(false) != 0;
}
