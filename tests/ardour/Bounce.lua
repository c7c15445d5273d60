-- Session script for ardour7-lua (see ardour-host-test.py): one track per case, the test signal and the plug-in
-- inserted, each bounced through the plug-in with latency compensation and written as raw float32, channel after
-- channel. Cases come in ORVALINTH_CASES as "FORMAT:CHANNELS:PRESET:OUTFILE;..."; FORMAT is VST3, VST or LV2,
-- PRESET the label of a preset to load first or "-".
io.stdout:setvbuf ("no")

local folder = os.getenv ("ORVALINTH_SESSION")
local length = tonumber (os.getenv ("ORVALINTH_LENGTH"))
local rate = tonumber (os.getenv ("ORVALINTH_RATE"))

local function fail (message)
    print ("FAILED: " .. message)
    os.exit (1)
end

if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then fail ("no Dummy backend") end
if AudioEngine:start (false) ~= 0 then fail ("the Dummy backend did not start") end
local session = create_session (folder, "hosttest", rate)
if session == nil then fail ("no session") end

local types = { VST3 = ARDOUR.PluginType.VST3, VST = ARDOUR.PluginType.LXVST, LV2 = ARDOUR.PluginType.LV2 }
local function findPlugin (format)
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.name == "Orvalinth" and p.type == types[format] then return p.unique_id end
    end
    fail ("Ardour did not find the " .. format .. " plug-in")
end

local cases = {}
for format, channels, preset, file in string.gmatch (os.getenv ("ORVALINTH_CASES"), "(%w+):(%d+):([^:]+):([^;]+)") do
    local n = tonumber (channels)
    -- The list owns the track; front() alone would be a reference into a list the collector may free.
    local list = session:new_audio_track (n, n, nil, 1, format .. " " .. channels,
                                          ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    local track = list:front ()
    track:set_strict_io (false)   -- a mono track may grow to the two ears
    local generator = ARDOUR.LuaAPI.new_luaproc (session, "Orvalinth Test Signal")
    if generator:isnil () then fail ("no test signal processor") end
    track:add_processor_by_index (generator, 0, nil, true)
    local plugin = ARDOUR.LuaAPI.new_plugin (session, findPlugin (format), types[format], "")
    if plugin:isnil () then fail ("the " .. format .. " plug-in did not load") end
    if track:add_processor_by_index (plugin, 1, nil, true) ~= 0 then fail (format .. " not inserted") end
    local insert = plugin:to_insert ()
    if preset ~= "-" then
        local record = insert:plugin (0):preset_by_label (preset)
        if record == nil or not insert:plugin (0):load_preset (record) then fail ("preset " .. preset .. " not loaded") end
    end
    print (string.format ("%s on a %d-channel track: %d instance(s), %d -> %d, latency %d", format, n,
                          insert:get_count (), insert:input_streams ():n_audio (), insert:output_streams ():n_audio (),
                          plugin:signal_latency ()))
    table.insert (cases, { list = list, track = track, generator = generator, plugin = plugin, file = file })
end

-- No engine cycles between starting the signal and the bounce: the signal starts in the bounce's first block.
-- Each track first runs a little silence, as in a session that has played: what a plug-in does on its very first
-- blocks after loading (parameter values arriving from the host) is not what this test compares.
AudioEngine:stop (false)
local buffer = ARDOUR.DSP.DspShm (length)
for _, c in ipairs (cases) do
    ARDOUR.LuaAPI.set_processor_param (c.generator, 1, length)
    c.track:bounce_range (0, 8192, ARDOUR.InterThreadInfo (), c.plugin, true, "silence")
    ARDOUR.LuaAPI.set_processor_param (c.generator, 0, 1)
    if not c.track:bounceable (c.plugin, true) then fail (c.track:name () .. " cannot be bounced") end
    local region = c.track:bounce_range (0, length, ARDOUR.InterThreadInfo (), c.plugin, true, "bounce")
    if region:isnil () then fail (c.track:name () .. ": bounce failed") end
    local audio = region:to_audioregion ()
    audio:set_fade_in_active (false)
    audio:set_fade_out_active (false)
    audio:set_envelope_active (false)
    local out = io.open (c.file, "wb")
    for channel = 0, audio:n_channels () - 1 do
        buffer:clear ()
        audio:to_readable ():read (buffer:to_float (0), 0, length, channel)
        local samples = buffer:to_float (0):array ()
        local packed = {}
        for i = 1, length do packed[i] = string.pack ("<f", samples[i]) end
        out:write (table.concat (packed))
    end
    out:close ()
end
print ("bounced " .. #cases .. " tracks")
