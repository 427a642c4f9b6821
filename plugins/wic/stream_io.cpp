/*
 * Lets C-style callbacks read a COM stream: the stream pointer travels as the opaque user value,
 * and each callback casts it back and turns the HRESULT into 0 or 1. No reference is added.
 */
#include "stream_io.h"

namespace pcxwic {

namespace {

IStream *StreamOf(void *user) { return static_cast<IStream *>(user); }

int ReadStream(void *user, void *buffer, size_t want, size_t *got) {
    *got = 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    // IStream counts in ULONG; a stream may also hand back less than asked.
    while (want > 0) {
        // Caps a request at 1 GiB, since ULONG is narrower than a 64-bit size_t; 3 GiB takes at
        // least three rounds.
        const ULONG ask = want > 0x40000000u ? 0x40000000u : static_cast<ULONG>(want);
        ULONG read = 0;
        const HRESULT hr = StreamOf(user)->Read(bytes, ask, &read);
        if (FAILED(hr))
            return 1;
        *got += read;
        // Either sign of the end stops the loop but still returns 0; a short count in *got is how
        // the caller learns of it.
        if (read == 0 || hr == S_FALSE)
            break;
        bytes += read;
        want -= read;
    }
    return 0;
}

int SeekStreamTo(void *user, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return FAILED(StreamOf(user)->Seek(to, STREAM_SEEK_SET, nullptr)) ? 1 : 0;
}

int StreamSize(void *user, uint64_t *size) {
    STATSTG stat{};
    // STATFLAG_NONAME spares a name string that would have to be freed here.
    if (FAILED(StreamOf(user)->Stat(&stat, STATFLAG_NONAME)))
        return 1;
    *size = stat.cbSize.QuadPart;
    return 0;
}

}  // namespace

pcxpages_io StreamInput(IStream *stream) {
    pcxpages_io io{};
    io.size = sizeof io;
    io.read = ReadStream;
    io.seek = SeekStreamTo;
    io.get_size = StreamSize;
    io.user = stream;
    return io;
}

bool StreamPosition(IStream *stream, ULARGE_INTEGER *position) {
    LARGE_INTEGER none{};
    return SUCCEEDED(stream->Seek(none, STREAM_SEEK_CUR, position));
}

void SeekStream(IStream *stream, ULARGE_INTEGER position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position.QuadPart);
    stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

}  // namespace pcxwic
