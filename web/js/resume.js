// Coming back to a session after a reload: every session is recorded (the
// machine writes its input, at the machine time it was delivered, to
// /session/recording.txt; without the pictures' checksums), and the page
// keeps the recording in the browser as it goes (and how far the session
// has got), with the files the session started on and every change the
// page made to its folders meanwhile. A reload or a new visit offers to
// resume a session that was left running: the machine replays the
// recording (it is deterministic, so this is exact) and goes on live.
//
// In the browser's store, beside the desktop's files: .session/ID/meta
// ({id, updated, end, left}), .session/ID/files (the files it started
// on), .session/ID/log/N (the recording, piece by piece: {from, to, text})
// and .session/ID/change/N ({t, puts, removes, all}).

import { desktop, INI, makeAgain, onFolders, START, store, writeFolders } from "./desktop.js";
import { $ } from "./dom.js";
import { FS, Module, machine } from "./machine.js";
import { answer, showState } from "./messages.js";
import { onDrawn } from "./screen.js";
import { afterEachEnd, beforeEachStart, beforeFirstStart } from "./sessions.js";

const RECORDING = "/session/recording.txt";
const KEEP_EVERY = 2000; // milliseconds from a change to its piece kept (leaving keeps the rest at once)

let session = null; // the running session's record: {id, read, pieces, changes, end}
let resuming = null; // the session a start resumes: its files, recording and changes
let replaying = false; // the machine replays it
let keeping = 0;

const key = (id, ...parts) => [".session", id, ...parts].join("/");

// A length of machine time (microseconds) as one says it.
function lasting(us) {
  const s = Math.round(us / 1e6);
  if (s < 90) return `${s} second${s === 1 ? "" : "s"}`;
  const m = Math.round(s / 60);
  return m < 90 ? `${m} minutes` : `${Math.floor(m / 60)} hours and ${m % 60} minutes`;
}

async function put(records) {
  try {
    await store.change(records, [], false, true);
  } catch (e) {
    // kept the next time, or not at all: the session itself goes on
  }
}

async function drop(id) {
  if (!store.db) return;
  const t = store.db.transaction("files", "readwrite");
  t.objectStore("files").delete(IDBKeyRange.bound(`${key(id)}/`, `${key(id)}/\uffff`));
  await store.done(t).catch(() => {});
}

// ---- Keeping the running session ----

async function startKeeping(files, changes) {
  if (!store.db) return;
  const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
  session = { id, read: 0, pieces: 0, changes: 0, end: 0, keptEnd: 0 };
  const records = [
    [key(id, "files"), files],
    [key(id, "meta"), { id, updated: Date.now(), end: 0, left: false }],
  ];
  // A session resumed goes on with the changes it was started with.
  for (const change of changes) records.push([key(id, "change", String(session.changes++).padStart(8, "0")), change]);
  await put(records);
}

// A piece is kept a while after the machine has shown something new or
// been given input; a page at rest keeps nothing, and wakes for nothing.
function soon() {
  if (keeping || !session) return;
  keeping = setTimeout(() => {
    keeping = 0;
    keepMore();
  }, KEEP_EVERY);
}
onDrawn(soon);
for (const kind of ["pointerdown", "pointerup", "keydown", "touchend"]) window.addEventListener(kind, soon, true);

// The recording's new whole lines, checksums left out.
function newLines(s) {
  Module._web_recording_flush();
  const stream = FS().open(RECORDING, "r");
  const size = FS().stat(RECORDING).size;
  const bytes = new Uint8Array(size - s.read);
  FS().read(stream, bytes, 0, bytes.length, s.read);
  FS().close(stream);
  const whole = bytes.lastIndexOf(10) + 1; // the rest comes with the next piece
  const text = new TextDecoder("latin1").decode(bytes.subarray(0, whole));
  const from = s.read;
  s.read += whole;
  const kept = [];
  for (const line of text.split("\n")) {
    const at = /^at (\d+\.\d+) (\w+)/.exec(line);
    if (at) s.end = Math.max(s.end, Math.round(Number(at[1]) * 1e6));
    if (line && !(at && at[2] === "check")) kept.push(line);
  }
  // The session has got this far: a resume replays it to here.
  const now = Module._web_machine_time ? Math.round(Module._web_machine_time() * 1e6) : -1;
  s.end = Math.max(s.end, now);
  return { from, to: s.read, text: kept.length ? `${kept.join("\n")}\n` : "" };
}

// One more piece of the recording kept, when there is one.
async function keepMore() {
  if (!session || !Module._web_recording_flush) return;
  const s = session;
  let piece;
  try {
    piece = newLines(s);
  } catch (e) {
    return;
  }
  if (piece.to === piece.from && s.end === s.keptEnd) return;
  s.keptEnd = s.end;
  await put([
    [key(s.id, "meta"), { id: s.id, updated: Date.now(), end: s.end, left: false }],
    [key(s.id, "log", String(s.pieces++).padStart(8, "0")), piece],
  ]);
}

// Leaving the page: what is not kept yet goes where it is kept at once
// (the store's writes may not end before the page does), and the session
// is said to be left.
const TAIL = "tresko-session-tail";
function leave() {
  if (!session || !Module._web_recording_flush) return;
  try {
    const piece = newLines(session);
    const tail = JSON.parse(localStorage.getItem(TAIL) || "null");
    const text = tail && tail.id === session.id ? tail.text + piece.text : piece.text;
    const from = tail && tail.id === session.id ? tail.from : piece.from;
    localStorage.setItem(TAIL, JSON.stringify({ id: session.id, from, to: piece.to, text, end: session.end }));
  } catch (e) {
    // what was kept is resumed
  }
  put([[key(session.id, "meta"), { id: session.id, updated: Date.now(), end: session.end, left: true }]]);
}

function keepChange(change) {
  if (!session || !machine.running || !Module._web_machine_time) return null;
  const t = Math.round(Module._web_machine_time() * 1e6);
  return put([[key(session.id, "change", String(session.changes++).padStart(8, "0")), { t, ...change }]]);
}
onFolders((change) => {
  if (machine.running && !replaying) keepChange(change);
});

document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") leave();
});
window.addEventListener("pagehide", leave);

// The tabs tell each other which sessions they run.
const tabs = "BroadcastChannel" in window ? new BroadcastChannel("tresko-sessions") : null;
tabs?.addEventListener("message", (event) => {
  if (event.data === "who" && session) tabs.postMessage({ running: session.id });
});

function runningElsewhere() {
  return new Promise((resolve) => {
    const running = new Set();
    if (!tabs) return resolve(running);
    const heard = (event) => event.data && event.data.running && running.add(event.data.running);
    tabs.addEventListener("message", heard);
    tabs.postMessage("who");
    setTimeout(() => {
      tabs.removeEventListener("message", heard);
      resolve(running);
    }, 300);
  });
}

afterEachEnd(() => {
  clearTimeout(keeping);
  keeping = 0;
  // A session that has ended has nothing to resume.
  if (session) drop(session.id);
  try {
    if (session && JSON.parse(localStorage.getItem(TAIL) || "null")?.id === session.id) localStorage.removeItem(TAIL);
  } catch (e) {
    // nothing kept there
  }
  session = null;
  replaying = false;
  Module.treskoResume = false;
});

// ---- Resuming ----

// The newest session that was left running, with all it kept.
async function leftSession() {
  const all = await store.all();
  const metas = [...all].filter(([k]) => k.startsWith(".session/") && k.endsWith("/meta")).map(([, v]) => v);
  if (metas.length === 0) return null;
  // Not one another tab is running: those say so when asked.
  const running = await runningElsewhere();
  const left = metas.filter((m) => !running.has(m.id)).sort((a, b) => b.updated - a.updated);
  for (const old of left.slice(1)) await drop(old.id);
  const meta = left[0];
  if (!meta || !all.has(key(meta.id, "files"))) return null;
  const pieces = [...all].filter(([k]) => k.startsWith(`${key(meta.id, "log")}/`)).sort(([a], [b]) => (a < b ? -1 : 1));
  const changes = [...all].filter(([k]) => k.startsWith(`${key(meta.id, "change")}/`)).sort(([a], [b]) => (a < b ? -1 : 1));
  // The pieces, and what the page kept as it was left, where they end.
  let covered = 0;
  let recording = "";
  for (const [, piece] of pieces) {
    if (piece.from < covered) continue;
    recording += piece.text;
    covered = piece.to;
  }
  let end = meta.end;
  try {
    const tail = JSON.parse(localStorage.getItem(TAIL) || "null");
    if (tail && tail.id === meta.id && tail.from <= covered && tail.to > covered) {
      recording += tail.from === covered ? tail.text : "";
      end = Math.max(end, tail.end);
    }
  } catch (e) {
    // the pieces alone
  }
  return { meta: { ...meta, end }, files: all.get(key(meta.id, "files")), recording, changes: changes.map(([, c]) => c) };
}

// Asks whether to resume it, in the bar, and waits for the answer.
function ask(left) {
  return new Promise((resolve) => {
    const when = new Date(left.meta.updated).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
    $("resume-what").textContent = `The session you left at ${when} had run ${lasting(left.meta.end)}.`;
    $("resume-offer").hidden = false;
    showState("The shell waits: resume the session you left, or start afresh.");
    const done = (yes) => {
      $("resume-offer").hidden = true;
      resolve(yes);
    };
    $("resume").onclick = () => done(true);
    $("afresh").onclick = () => done(false);
    $("resume").focus({ preventScroll: true });
  });
}

beforeFirstStart(async () => {
  if (!store.db) return;
  let left = null;
  try {
    left = await leftSession();
  } catch (e) {
    left = null;
  }
  if (!left || !left.recording) return;
  if (await ask(left)) {
    resuming = left;
  } else {
    await drop(left.meta.id);
  }
});

// Before each start: the files it starts on, and for a session resumed,
// what the machine replays.
beforeEachStart(async () => {
  const files = [...desktop].filter(([path]) => path !== INI);
  files.push([INI, desktop.get(INI) || FS().readFile(`${START}/${INI}`)]);
  if (!resuming) {
    await startKeeping(files, []);
    return;
  }
  const left = resuming;
  resuming = null;
  const started = new Map(left.files);
  writeFolders(started);
  FS().writeFile(`${START}/${INI}`, started.get(INI));
  FS().writeFile("/session/resume.txt", left.recording);
  FS().writeFile("/session/resume-times.txt", [left.meta.end, ...left.changes.map((c) => c.t)].join("\n"));
  Module.treskoResume = { changes: left.changes, end: left.meta.end, begun: performance.now() };
  replaying = true;
  machine.resuming = true;
  await drop(left.meta.id);
  await startKeeping(left.files, left.changes);
});

Module.onResumeFileChange = (k) => {
  const change = Module.treskoResume && Module.treskoResume.changes[k];
  if (change) makeAgain(change);
};

Module.onResumeProgress = (part) => {
  const left = $("state").querySelector(".part");
  const shown = `${Math.floor(part * 100)} %`;
  if (left) {
    if (left.textContent !== shown) left.textContent = shown;
    return;
  }
  showState("Resuming the session you left: the machine replays it, ");
  const part_ = document.createElement("span");
  part_.className = "part";
  part_.setAttribute("aria-live", "off");
  part_.textContent = shown;
  $("state").append(part_, " done.");
};

Module.onResumed = () => {
  const r = Module.treskoResume;
  Module.treskoResume = false;
  replaying = false;
  machine.resuming = false;
  showState("The shell is running.");
  if (r) {
    const took = ((performance.now() - r.begun) / 1000).toFixed(1);
    answer("bar-answer", `Resumed the session you left, ${lasting(r.end)} of it, in ${took} s.`);
  }
};
