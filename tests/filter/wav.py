"""WAV files as lists of frames, and the exact comparison the filter tests make (plain Python, no packages)."""
import array
import struct
import sys


def read(path):
    """(frames: list of per-channel tuples of floats, rate) of a PCM-16/32 or IEEE-float-32 WAV
    (also WAVE_FORMAT_EXTENSIBLE)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == 0xFFFE and len(chunk) >= 26:
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    kind, channels, rate, bits = fmt[0], fmt[1], fmt[2], fmt[5]
    codes = {(3, 32): ("f", 1.0), (1, 16): ("h", 32768.0), (1, 32): ("i", 2147483648.0)}
    if (kind, bits) not in codes:
        raise ValueError(f"{path}: format {kind}, {bits} bits not handled")
    code, scale = codes[(kind, bits)]
    samples = array.array(code)
    samples.frombytes(body[:len(body) - len(body) % (bits // 8)])
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // channels
    return [tuple(samples[i * channels + c] / scale for c in range(channels)) for i in range(frames)], rate


def first_sound(frames):
    return next((i for i, f in enumerate(frames) if any(f)), len(frames))


def compare(expected, actual):
    """(max difference, peak of expected) over the common length."""
    diff = peak = 0.0
    for e, a in zip(expected, actual):
        for x, y in zip(e, a):
            diff = max(diff, abs(x - y))
            peak = max(peak, abs(x))
    return diff, peak


def same(expected_path, actual_path):
    """True when the actual file holds exactly the expected samples, which are not silent. Prints what it saw."""
    expected, rate_e = read(expected_path)
    actual, rate_a = read(actual_path)
    channels_e, channels_a = len(expected[0]) if expected else 0, len(actual[0]) if actual else 0
    if rate_e != rate_a or channels_e != channels_a or len(actual) < len(expected):
        print(f"{actual_path}: {rate_a} Hz x {channels_a} ch x {len(actual)}, "
              f"expected {rate_e} Hz x {channels_e} ch x {len(expected)}")
        return False
    diff, peak = compare(expected, actual)
    print(f"{actual_path}: {len(expected)} samples compared, max difference {diff:.3g}, peak {peak:.3g}")
    return diff == 0.0 and peak > 1e-3


if __name__ == "__main__":
    sys.exit(0 if same(sys.argv[1], sys.argv[2]) else 1)
