-- Makes the session: a MIDI track "Seq" with Lumivane, then Ardour's
-- ACE MIDI Monitor to count what Lumivane sends, and a user preset of
-- Lumivane saved through Ardour.
io.stdout:setvbuf ("no")
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (os.getenv ("TRIAL_SESSION"), "trial", 48000), "cannot create the session")

local info = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == ARDOUR.PluginType.VST3 and p.name == "Lumivane" then info = p end
end
assert (info, "Ardour did not find Lumivane")

local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                       true, ARDOUR.PluginInfo (), nil, nil, 1, "Seq",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "Ardour cannot load Lumivane")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0)
local monitor = ARDOUR.LuaAPI.new_plugin (Session, "ACE MIDI Monitor", ARDOUR.PluginType.Lua, "")
assert (track:add_processor_by_index (monitor, 1, nil, true) == 0)

plugin:to_insert ():plugin (0):save_preset ("trial")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session made: Lumivane on a MIDI track, preset \"trial\" saved")
