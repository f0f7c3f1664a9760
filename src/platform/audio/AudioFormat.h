#pragma once

#include <QMetaType>
#include <QString>

// A PCM format: the sample rate, the channel count and how samples are laid out.
// The capture path's standard form is 32-bit float, one plane per channel.
struct AudioFormat {
    enum class SampleType { Float32, Int16 };

    double sampleRate = 0.0;
    int channelCount = 0;
    SampleType sampleType = SampleType::Float32;
    bool interleaved = false;

    static AudioFormat standardFloat(double sampleRate, int channelCount)
    {
        return AudioFormat{sampleRate, channelCount, SampleType::Float32, false};
    }

    bool isValid() const { return sampleRate > 0.0 && channelCount > 0; }
    int bytesPerSample() const { return sampleType == SampleType::Float32 ? 4 : 2; }
    QString description() const;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

Q_DECLARE_METATYPE(AudioFormat)
