#!/usr/bin/env python3
"""set-state.py SESSION.ardour STATE: puts a plug-in state chunk (as
lumivane-host --state-out saves it) into Lumivane's saved state in an
Ardour session file. Ardour keeps a VST3 plug-in's state as a VST3 preset
blob, base64 in <chunk>; its "Comp" entry is the plug-in's own chunk."""
import base64, re, struct, sys

session_path, state_path = sys.argv[1], sys.argv[2]
state = open(state_path, 'rb').read()


def with_component_state(blob):
    # Header: "VST3", version, class id (32 bytes), offset of the chunk list.
    assert blob[:4] == b'VST3', 'not a VST3 state'
    list_offset = struct.unpack_from('<q', blob, 40)[0]
    assert blob[list_offset:list_offset + 4] == b'List', 'no chunk list'
    chunks = []
    for i in range(struct.unpack_from('<i', blob, list_offset + 4)[0]):
        entry = list_offset + 8 + i * 20
        offset, size = struct.unpack_from('<qq', blob, entry + 4)
        chunk_id = blob[entry:entry + 4]
        chunks.append((chunk_id, state if chunk_id == b'Comp' else blob[offset:offset + size]))

    body, entries, offset = b'', b'', 48
    for chunk_id, chunk in chunks:
        entries += chunk_id + struct.pack('<qq', offset, len(chunk))
        body += chunk
        offset += len(chunk)
    return blob[:40] + struct.pack('<q', offset) + body + b'List' + struct.pack('<i', len(chunks)) + entries


session = open(session_path).read()
processor = re.search(r'<Processor [^>]*name="Lumivane".*?</Processor>', session, re.S)
assert processor, 'no Lumivane in the session'
chunk = re.search(r'<chunk>(.*?)</chunk>', processor.group(0), re.S)
assert chunk, 'no saved state for Lumivane'
blob = base64.b64encode(with_component_state(base64.b64decode(chunk.group(1)))).decode()
start, end = processor.start() + chunk.start(1), processor.start() + chunk.end(1)
open(session_path, 'w').write(session[:start] + blob + session[end:])
