-- Opens the session and loads the preset "trial" through Ardour, as its
-- preset menu does.
io.stdout:setvbuf ("no")
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (os.getenv ("TRIAL_SESSION"), "trial"), "cannot open the session")

local plugin = Session:route_by_name ("Seq"):nth_plugin (0):to_insert ():plugin (0)
local preset = plugin:preset_by_label ("trial")
assert (preset and preset.valid, "no preset \"trial\"")
print ("preset loaded: " .. tostring (plugin:load_preset (preset)))
close_session ()
