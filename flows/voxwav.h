// Phrase audio on the workstation: the decoder of 4-bit Dialogic (OKI)
// ADPCM, the converter of VOX files into 8 kHz 16-bit mono PCM WAV files
// the player can play, and the small WAV routines that recognise a PCM WAV
// file and write one. Plain C++ with explicit little-endian reads and writes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The 8 bytes a VOX file may begin with ("rate" and four bytes), skipped when present.
inline constexpr unsigned char VoxHeader[8] = {0x72, 0x61, 0x74, 0x65, 0x40, 0x1F, 0x20, 0x02};
// The WAV header up to the data chunk.
inline constexpr int WavHeaderSize = 36;

// True when the 36 bytes are a PCM WAV header whose rates agree and whose sample size is whole bytes.
bool CheckWavHeader(const unsigned char *Header);
// The file exists, is longer than 36 bytes, starts with a good header and its size is the RIFF chunk
// size plus 8. Any failure to open or read gives false.
bool IsValidWav(const QString &FileName);
// Writes a PCM WAV file (created or overwritten); false when there are no samples or the write fails.
bool WriteWavFile(const QString &FileName, int Channels, int SampleRate, const int16_t *Samples,
                  int SampleCount, int BitsPerSample);

class TAdpcm
{
public:
    // False for an empty input; else two samples per byte (high nibble first), the state reset first.
    bool Decode(const QByteArray &Bytes, std::vector<int16_t> &Samples);
    // One 4-bit code: the new predicted sample (12-bit range).
    int16_t DecodeNibble(int Code);

    int16_t Predicted() const { return FPredicted; }
    int16_t StepIndex() const { return FStepIndex; }
    void Reset()
    {
        FPredicted = 0;
        FStepIndex = 0;
    }

private:
    int16_t FPredicted = 0;
    int16_t FStepIndex = 0;
};

class TVoxWavCodec
{
public:
    // Decodes a VOX source into a WAV target. False when the source is missing, when it is a valid PCM
    // WAV already (nothing is written then) or when nothing could be decoded or written.
    bool Convert(const QString &SourceFile, const QString &TargetFile);
    // The VOX file (its optional header skipped) decoded into a 1-channel 8000 Hz 16-bit WAV file.
    // Raises ERQException when the source cannot be opened or read.
    bool VoxToWav(const QString &SourceFile, const QString &TargetFile);

    QString SourceFile() const { return FSourceFile; }
    QString TargetFile() const { return FTargetFile; }

private:
    QString FSourceFile;
    QString FTargetFile;
};
