# Screenshot scenes of the notes library and the assistant: the library with notes and
# enhanced notes, an open note, an enhanced note's page, the new-note sheet, and the assistant
# with stored rules and without (its introduction). Sourced by scripts/screenshots.sh.

# Plants notes, enhanced notes and (with "rules") assistant rules in the profile's store.
notes_seed() {
  local db="$work/data/com.taldrix.lirra-notes/lirra.sqlite3" rules="${1:-}"
  python3 - "$db" "$rules" <<'PY'
import json, sqlite3, sys, time, uuid
db, rules = sys.argv[1], sys.argv[2]
now = time.time()
c = sqlite3.connect(db)
def uid(): return str(uuid.uuid4()).upper()
def meeting(title, start):
    i = uid()
    c.execute('INSERT INTO meetings (id,title,start_time,end_time,meeting_type,status,created_at,updated_at) VALUES (?,?,?,?,?,?,?,?)',
              (i, title, start, start + 1800, 'Review', 'completed', start, start))
    return i
def note(content, age, pinned=0, meeting_id=None):
    c.execute('INSERT INTO notes VALUES (?,?,?,?,?,?)', (uid(), meeting_id, content, pinned, now - age - 600, now - age))
def enhanced(meeting_id, summary, age, decisions, items, topics):
    acts = [dict(id=uid(), description=d, assignee=a, dueDate=due, isCompleted=done) for d, a, due, done in items]
    for a in acts:
        if a['assignee'] is None: del a['assignee']
        if a['dueDate'] is None: del a['dueDate']
    c.execute('INSERT INTO enhanced_notes VALUES (?,?,?,?,?,?,?)', (uid(), meeting_id, summary, json.dumps(decisions),
              json.dumps(acts), json.dumps(topics), now - age))
design = meeting('Design review: onboarding flow', now - 3 * 3600)
roadmap = meeting('Q3 roadmap planning', now - 2 * 86400)
note('Ideas for the release notes\n- shorter headings\n- one screenshot per feature\n- link the changelog', 600)
note('Meeting Notes \u2014 Design review: onboarding flow\n[00:02:10] Step two feels slow\n[00:05:41] Try a progress hint', 2 * 3600, 0, design)
note('Groceries: oat milk, lemons, basil, coffee beans', 26 * 3600)
note('Book club \u2014 chapters 4 to 6 before Thursday', 4 * 86400)
note('Wi-Fi password for the studio is on the whiteboard', 40 * 86400, 1)
enhanced(design, 'The team walked through the new onboarding flow. Step two needs a progress hint and the permission step should explain why the microphone is needed before asking.',
         2.5 * 3600, ['Add a progress hint to step two', 'Explain microphone use before the prompt'],
         [('Draft the permission copy', 'Maya', (now + 3 * 86400) - 978307200, False),
          ('Prototype the progress hint', None, None, True),
          ('Review with support', 'Jonas', None, False)],
         ['onboarding', 'permissions', 'copy', 'design'])
enhanced(roadmap, 'Roadmap priorities for the third quarter: offline search, faster exports and a calmer notification model.',
         2 * 86400 - 3600, ['Offline search ships first'], [('Size the export work', 'Lee', None, False)], ['roadmap'])
if rules:
    for pattern, text, conf in [('standup', 'Send the standup summary to the team channel after each standup', 0.6),
                                ('review', 'Create follow-up tasks from review meetings', 0.3),
                                ('1:1', 'Prepare an agenda from the last one-on-one notes', 0.0)]:
        c.execute('INSERT INTO preferences VALUES (?,?,?,?,?,?,?,?,?,?)', (uid(), pattern, 'create_task', '{}', text, conf, 3, 2, now - 86400, now - 30 * 86400))
c.commit()
PY
}

# Clicks at a point of the main window (window coordinates).
notes_click() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.2 click 1
  sleep 0.8
}

scenes_notes() {
  local theme="$1" lower="$2"
  fresh_profile "$theme"
  start_app   # creates the store with its sample meetings
  stop_app
  notes_seed rules
  start_app
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+2
  sleep 1.2
  import -window "$main" "$out/notes-library-$lower.png"

  # The first card (the newest note) opens in the editor.
  notes_click 340 205
  import -window "$main" "$out/notes-editor-$lower.png"

  # The enhanced note of the design review (the next card of Today).
  notes_click 340 425
  import -window "$main" "$out/notes-enhanced-$lower.png"

  xdotool key --clearmodifiers ctrl+shift+n
  sleep 0.8
  xdotool type --delay 20 "Call the venue about Friday"
  sleep 0.4
  import -window "$main" "$out/notes-new-note-$lower.png"
  xdotool key --clearmodifiers Escape
  sleep 0.4

  xdotool key --clearmodifiers ctrl+3
  sleep 1
  import -window "$main" "$out/assistant-$lower.png"
  stop_app

  python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('DELETE FROM preferences'); c.commit()" \
    "$work/data/com.taldrix.lirra-notes/lirra.sqlite3"
  start_app
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+3
  sleep 1
  import -window "$main" "$out/assistant-intro-$lower.png"
  stop_app
}
