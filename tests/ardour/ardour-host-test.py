#!/usr/bin/python3
"""The built VST3, VST 2 and LV2 plug-ins in Ardour, headless (ardour7-lua, Dummy backend): for tracks of 1, 2, 6
and 8 channels each format is inserted after a known signal and bounced through with latency compensation; the
first two output channels must equal orvalinth-render's output for the same input (lag 0, largest difference
<= 1e-4, not silent). Everything Ardour writes stays in a temporary folder.

Usage: ardour-host-test.py VST3_BUNDLE VST2_LIBRARY LV2_BUNDLE ORVALINTH_RENDER
Exit status 0 passed, 1 failed, 77 skipped (Ardour's Lua session tool is not installed)."""

import base64
import math
import re
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

RATE = 48000
LENGTH = 24000
TOLERANCE = 1e-4
HERE = os.path.dirname(os.path.abspath(__file__))
ARDOUR_LIBS = "/usr/lib/ardour7"

# (format, track channels): the VST3 and VST 2 plug-ins on every track width, the LV2 one on the only
# configuration its wrapper declares (stereo).
CASES = [(f, n) for f in ("VST3", "VST") for n in (1, 2, 6, 8)] + [("LV2", 2)]
# Where the host cannot tell the plug-in its input layout, the user chooses it in the options panel: here as a
# preset holding that choice. Ardour feeds a mono track into the first of the VST 2 plug-in's eight inputs and
# never says so.
CHOSEN = {("VST", 1): "Mono"}


def signal(channels):
    """The test signal of TestSignal.lua, as float32 [channel][sample]."""
    t = np.arange(LENGTH, dtype=np.float64)
    rows = []
    for c in range(1, channels + 1):
        row = 0.2 * np.sin(2 * math.pi * 173 * c * t / RATE)
        row[1000 * c] += 0.5
        rows.append(row.astype(np.float32))
    return np.array(rows)


def write_wav(path, samples):
    """32-bit float WAV, [channel][sample]."""
    channels, frames = samples.shape
    data = samples.T.astype("<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """The float32 WAV orvalinth-render writes, as [channel][sample]."""
    with open(path, "rb") as f:
        blob = f.read()
    pos, channels, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if fmt not in (3, 0xFFFE) or bits != 32:
                raise RuntimeError(f"{path}: not 32-bit float")
        elif tag == b"data":
            data = np.frombuffer(body, dtype="<f4")
        pos += 8 + size + (size & 1)
    return data.reshape(-1, channels).T


def best_lag(a, b, limit=1024):
    """The shift of b against a with the largest correlation, within +-limit samples."""
    corr = np.correlate(a.astype(np.float64), np.pad(b.astype(np.float64), limit), mode="valid")
    return int(np.argmax(corr)) - limit


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    vst3, vst2, lv2, render = (os.path.abspath(a) for a in sys.argv[1:])

    lua = shutil.which("ardour7-lua")
    if lua is None:
        print("SKIPPED: ardour7-lua (Debian package ardour) is not installed")
        return 77

    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="orvalinth-ardour-") as tmp:
        home = os.path.join(tmp, "home")
        plugins = os.path.join(tmp, "plugins")
        scripts = os.path.join(home, ".config", "ardour7", "scripts")
        os.makedirs(scripts)
        for sub in ("vst3", "vst", "lv2"):
            os.makedirs(os.path.join(plugins, sub))
        shutil.copytree(vst3, os.path.join(plugins, "vst3", os.path.basename(vst3)))
        shutil.copy2(vst2, os.path.join(plugins, "vst"))
        shutil.copy2(os.path.join(os.path.dirname(vst2), "orvalinth-sofa-helper"), os.path.join(plugins, "vst"))
        shutil.copytree(lv2, os.path.join(plugins, "lv2", os.path.basename(lv2)))
        shutil.copy2(os.path.join(HERE, "TestSignal.lua"), scripts)

        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   VST3_PATH=os.path.join(plugins, "vst3"), LXVST_PATH=os.path.join(plugins, "vst"),
                   LV2_PATH=os.path.join(plugins, "lv2"))
        env.pop("DISPLAY", None)

        # Ardour reads VST plug-ins from its scan cache only; its own scanners write it (as its GUI would).
        scan_env = dict(env, LD_LIBRARY_PATH=ARDOUR_LIBS)
        for scanner, target in (("ardour-vst3-scanner", os.path.join(plugins, "vst3", os.path.basename(vst3))),
                                ("ardour-vst-scanner", os.path.join(plugins, "vst", os.path.basename(vst2)))):
            subprocess.run([os.path.join(ARDOUR_LIBS, scanner), "-q", "-f", target], env=scan_env, check=True,
                           timeout=120)
        vst2_id = None
        cache = os.path.join(home, ".cache", "ardour7", "vst")
        for name in os.listdir(cache):
            if name.endswith(".v2i"):
                with open(os.path.join(cache, name)) as f:
                    vst2_id = re.search(r'<VST2Info id="(\d+)"', f.read()).group(1)

        # The user's choices, saved as the plug-in saves its state, become Ardour presets of the VST 2 plug-in.
        presets = []
        for layout in sorted(set(CHOSEN.values())):
            state = os.path.join(tmp, f"{layout}.state")
            write_wav(os.path.join(tmp, "one.wav"), signal(1)[:, :64])
            subprocess.run([render, "--quiet", "--layout", layout, "--save-state", state, os.path.join(tmp, "one.wav"),
                            os.path.join(tmp, "one-out.wav")], check=True, timeout=120)
            with open(state, "rb") as f:
                chunk = base64.b64encode(f.read()).decode()
            presets.append(f'  <ChunkPreset uri="VST:{vst2_id}:orvalinth-{layout}" version="150" label="{layout}" '
                           f'numParams="6">{chunk}</ChunkPreset>')
        os.makedirs(os.path.join(home, ".config", "ardour7", "presets"))
        with open(os.path.join(home, ".config", "ardour7", "presets", f"vst-{vst2_id}"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<VSTPresets>\n' + "\n".join(presets) + "\n</VSTPresets>\n")

        references = {}
        for n in sorted({n for _, n in CASES}):
            source = os.path.join(tmp, f"in{n}.wav")
            write_wav(source, signal(n))
            rendered = os.path.join(tmp, f"ref{n}.wav")
            subprocess.run([render, "--quiet", source, rendered], check=True, timeout=120)
            references[n] = read_wav(rendered)

        outputs = {case: os.path.join(tmp, f"{case[0]}-{case[1]}.raw") for case in CASES}
        env.update(ORVALINTH_SESSION=os.path.join(tmp, "session"), ORVALINTH_LENGTH=str(LENGTH),
                   ORVALINTH_RATE=str(RATE),
                   ORVALINTH_CASES=";".join(f"{f}:{n}:{CHOSEN.get((f, n), '-')}:{outputs[(f, n)]}" for f, n in CASES))
        run = subprocess.run([lua, os.path.join(HERE, "Bounce.lua")], env=env, cwd=tmp, timeout=600,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in run.stdout.splitlines():
            if " on a " in line or line.startswith(("FAILED", "bounced", "Error")):
                print(line)
        if run.returncode != 0 or "FAILED" in run.stdout:
            print(run.stdout[-4000:])
            print(f"ardour7-lua failed (status {run.returncode})")
            return 1

        failures = 0
        for (f, n) in CASES:
            raw = np.fromfile(outputs[(f, n)], dtype="<f4")
            bounced = raw.reshape(-1, LENGTH)
            reference = references[n]
            problems = []
            if bounced.shape[0] < 2:
                problems.append(f"{bounced.shape[0]} output channel(s)")
            else:
                diff = float(np.max(np.abs(bounced[:2] - reference[:2])))
                level = float(np.sqrt(np.mean(bounced[:2].astype(np.float64) ** 2)))
                lag = best_lag(reference[0], bounced[0])
                if lag != 0:
                    problems.append(f"lag {lag}")
                if not diff <= TOLERANCE:
                    problems.append(f"max difference {diff:.3g}")
                if level < 1e-3:
                    problems.append("silent")
                chosen = f" ({CHOSEN[(f, n)]} chosen)" if (f, n) in CHOSEN else ""
                print(f"{f:4} {n} ch{chosen}: {bounced.shape[0]} outputs, lag {lag}, max difference {diff:.3g}, "
                      f"RMS {level:.4f}" + ("" if not problems else "  <- FAILED: " + ", ".join(problems)))
            if problems:
                failures += 1
                if bounced.shape[0] < 2:
                    print(f"{f:4} {n} ch: FAILED: " + ", ".join(problems))

    print(f"{len(CASES) - failures} of {len(CASES)} cases passed in {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
