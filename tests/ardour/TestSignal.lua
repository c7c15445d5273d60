ardour { ["type"] = "dsp", name = "Orvalinth Test Signal", category = "Utility", license = "MIT",
         author = "Orvalinth tests", description = [[The known signal the Ardour host test bounces through the
plug-in: per channel a sine and one click, from the block after Start turns on, for Length samples.]] }

-- Must stay equal to signal() in ardour-host-test.py.
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
function dsp_params ()
    return { { ["type"] = "input", name = "Start", min = 0, max = 1, default = 0, toggled = true },
             { ["type"] = "input", name = "Length", min = 0, max = 10000000, default = 0, integer = true } }
end

local rate = 48000
local position = -1   -- samples since Start; -1 while off

function dsp_init (r) rate = r end

local function signal (channel, t)
    local value = 0.2 * math.sin (2 * math.pi * 173 * channel * t / rate)
    if t == 1000 * channel then value = value + 0.5 end
    return value
end

function dsp_run (ins, outs, n_samples)
    local controls = CtrlPorts:array ()
    if controls[1] < 0.5 then position = -1 elseif position < 0 then position = 0 end
    for c = 1, #outs do
        local out = outs[c]:array ()
        for i = 1, n_samples do
            local t = position + i - 1
            out[i] = (position < 0 or t >= controls[2]) and 0 or signal (c, t)
        end
    end
    if position >= 0 then position = position + n_samples end
end
