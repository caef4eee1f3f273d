-- Opens the session (Lumivane gets its saved state from Ardour), plays
-- four seconds and counts the MIDI events that reach the monitor.
io.stdout:setvbuf ("no")
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (os.getenv ("TRIAL_SESSION"), "trial"), "cannot open the session")

local track = Session:route_by_name ("Seq")
assert (track:nth_plugin (0):name () == "Lumivane", "Lumivane is not first on the track")
local ring = track:nth_plugin (1):to_insert ():plugin (0):to_luaproc ():shmem ()
local ringSize = 60   -- the monitor's ring of event slots; slot 0 holds its position

local function now () return ARDOUR.LuaAPI.monotonic_time () / 1000 end
local last = ring:atomic_get_int (0)
local events = 0
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local start = now ()
while now () - start < 4000 do
	ARDOUR.LuaAPI.usleep (50000)
	local position = ring:atomic_get_int (0)
	events = events + (position - last) % ringSize
	last = position
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
print (string.format ("session opened and played: %d MIDI events in 4 s", events))
close_session ()
