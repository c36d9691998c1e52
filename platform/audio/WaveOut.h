// Wave output as the system calls it (waveOutOpen to waveOutClose, volume, the done
// callback), on ALSA's default device. When no device opens, a null device takes the blocks
// and finishes each after as long as it would take to play, so the caller's pacing and its
// done callbacks stay as with a sound card.
//
// Each open device has a thread of its own that plays the written blocks in order and calls
// the callback (WOM_DONE) on that thread; the callback must not call back into wave output
// for the same device (unprepare the header on another thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;
using MMRESULT = UINT;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

struct WAVEOUTCAPSW {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  wchar_t szPname[32];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
};

using WaveOutProc = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

constexpr UINT WAVE_MAPPER = UINT(-1);
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;
constexpr DWORD WAVECAPS_VOLUME = 0x0004;
constexpr DWORD WAVECAPS_LRVOLUME = 0x0008;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Only 16-bit PCM is taken (WAVERR_BADFORMAT otherwise).
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING while the block is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// Ends the block that plays and marks every queued one done (each gets its WOM_DONE).
MMRESULT waveOutReset(HWAVEOUT device);
// WAVERR_STILLPLAYING while blocks are queued.
MMRESULT waveOutClose(HWAVEOUT device);
// Low word left, high word right, 0xFFFF full; applied to the samples.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCapsW(UINT_PTR deviceId, WAVEOUTCAPSW* caps, UINT size);
MMRESULT waveOutGetErrorTextW(MMRESULT error, wchar_t* text, UINT chars);

namespace audio {

// Where an open wave output sends its samples. Thread: the device's own.
class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  // Plays the bytes; returns when they are played, or early once Abort was called.
  virtual void Play(const uint8_t* data, size_t length) = 0;
  // Thread: any. Makes a Play under way return soon.
  virtual void Abort() = 0;
  virtual const char* Name() const = 0;
};

using OutputFactory = std::function<std::unique_ptr<OutputDevice>(const WAVEFORMATEX& format)>;

// ALSA's default device; null when it does not open.
std::unique_ptr<OutputDevice> OpenAlsaOutput(const WAVEFORMATEX& format);
// Takes the samples and plays nothing, at real rate.
std::unique_ptr<OutputDevice> OpenNullOutput(const WAVEFORMATEX& format);

namespace test {
// Every later waveOutOpen gets its device from factory (null restores ALSA, then null).
void SetOutputFactory(OutputFactory factory);
}  // namespace test

}  // namespace audio

}  // namespace win

PLATFORM_API_END
