// The desktop: desk/NAME, gfx/NAME and tresko.ini, kept in the browser's
// IndexedDB one record a file, and copied into the shell's start directory.
//
// `desktop` holds every file by its path in the start directory. Each
// change writes the one record it changes, so two tabs never undo each
// other's changes; a session starts from what the browser holds then. What
// shows the files listens for changes (onChange) and is told of each
// (changed).

import { FS } from "./machine.js";
import { answer } from "./messages.js";

export const START = "/tresko"; // the start directory the shell runs in
const BUNDLE = "/bundle"; // the bundled start directory, as shipped
export const SMALL_BUNDLE = "/bundle-320x200"; // the one made for the 320 x 200 screen
export const INI = "tresko.ini";

// A name desk/ keeps: what the shell's DOS names hold (8 and 3).
export const SCRIPT_NAME = /^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$/;

export const desktop = new Map();
const FILLED = ".filled"; // a record once the desktop has been made
export let mounted = false;

export const store = {
  db: null,
  request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  },
  done(t) {
    return new Promise((resolve, reject) => {
      t.oncomplete = () => resolve();
      // Only once the transaction has completed is the change the browser's.
      // A request that fails aborts it, with that request's error.
      t.onabort = () => reject(t.error || new Error("the browser gave up the change"));
    });
  },
  async open() {
    const r = indexedDB.open("tresko-desktop", 1);
    r.onupgradeneeded = () => r.result.createObjectStore("files");
    this.db = await this.request(r);
  },
  async all() {
    const t = this.db.transaction("files", "readonly");
    const files = t.objectStore("files");
    const [keys, values] = await Promise.all([this.request(files.getAllKeys()), this.request(files.getAll())]);
    return new Map(keys.map((k, i) => [k, values[i]]));
  },
  // `quiet`: the other tabs are not told (nothing of the desktop changed).
  async change(puts, removes = [], clear = false, quiet = false) {
    if (!this.db) return;
    const t = this.db.transaction("files", "readwrite");
    const files = t.objectStore("files");
    const committed = this.done(t);
    try {
      if (clear) files.clear();
      for (const path of removes) files.delete(path);
      for (const [path, bytes] of puts) files.put(bytes, path);
    } catch (e) {
      // Nothing of a change is kept unless all of it is.
      committed.catch(() => {});
      t.abort();
      throw e;
    }
    await committed;
    if (!quiet) tabs?.postMessage("changed");
  },
};

const tabs = "BroadcastChannel" in window ? new BroadcastChannel("tresko") : null;

// Writes a change into the browser's store; null once the store has
// committed it, else why it has not (its storage full, say).
export async function keep(puts, removes = [], clear = false) {
  try {
    await store.change(puts, removes, clear);
    return null;
  } catch (e) {
    return e || new Error("the browser did not say why");
  }
}

// What the page says of a change the browser did not keep.
export function notKept(what, error) {
  const why =
    error && error.name === "QuotaExceededError"
      ? "its storage for this page is full"
      : `it refused it (${error && error.message ? error.message : error})`;
  return (
    `${what} is not kept in this browser: ${why}. It lasts only until the page is left; a reload or another tab ` +
    "does not have it. Export the desktop to keep it, or make room (delete pictures you do not need, or this " +
    "browser's data of other sites) and do it again."
  );
}

const listeners = [];

export function onChange(listener) {
  listeners.push(listener);
}

// The desktop's files changed: what shows them shows them anew.
export function changed() {
  if (!mounted) return;
  for (const listener of listeners) listener();
}

function isFile(path) {
  try {
    return FS().isFile(FS().stat(path).mode);
  } catch (e) {
    return false;
  }
}

// The files of desk/ and gfx/ of a bundled start directory.
export function bundled(root = BUNDLE) {
  const files = new Map();
  for (const folder of ["desk", "gfx"]) {
    for (const name of FS().readdir(`${root}/${folder}`)) {
      const path = `${root}/${folder}/${name}`;
      if (!name.startsWith(".") && isFile(path)) files.set(`${folder}/${name}`, FS().readFile(path));
    }
  }
  return files;
}

export const bundledIni = (root = BUNDLE) => FS().readFile(`${root}/${INI}`);

// Whether desk/ and gfx/ hold just what a bundled start directory holds.
export function holdsBundled(root) {
  const files = bundled(root);
  const mine = [...desktop.keys()].filter((p) => p !== INI);
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  return mine.length === files.size && mine.every((p) => files.has(p) && same(desktop.get(p), files.get(p)));
}

// The desktop replaced as a whole by `files` (tresko.ini among them, or
// the bundled one goes); returns what keep returns.
export async function replaceDesktop(files) {
  desktop.clear();
  for (const [path, bytes] of files) desktop.set(path, bytes);
  return keep([...desktop, [FILLED, 1]], [], true);
}

export function namesIn(folder) {
  return [...desktop.keys()]
    .filter((p) => p.startsWith(`${folder}/`))
    .map((p) => p.slice(folder.length + 1))
    .sort();
}

// What an earlier version of the page kept (a copy of each folder).
async function earlierDesktop() {
  if (!indexedDB.databases) return null;
  const names = (await indexedDB.databases()).map((d) => d.name);
  const files = new Map();
  for (const folder of ["desk", "gfx"]) {
    if (!names.includes(`${START}/${folder}`)) return null;
    const db = await store.request(indexedDB.open(`${START}/${folder}`));
    try {
      const t = db.transaction("FILE_DATA", "readonly");
      const records = t.objectStore("FILE_DATA");
      const [keys, values] = await Promise.all([store.request(records.getAllKeys()), store.request(records.getAll())]);
      keys.forEach((key, i) => {
        const name = String(key).slice(`${START}/${folder}/`.length);
        if (name && !name.includes("/") && !name.startsWith(".") && values[i].contents) {
          files.set(`${folder}/${name}`, new Uint8Array(values[i].contents));
        }
      });
    } finally {
      db.close();
    }
  }
  return files;
}

// The desktop as the browser holds it; false when it has never been made.
export async function load() {
  const held = await store.all();
  desktop.clear();
  for (const [path, bytes] of held) if (!path.startsWith(".")) desktop.set(path, bytes);
  return held.has(FILLED);
}

export async function mount() {
  for (const dir of [START, `${START}/desk`, `${START}/gfx`, `${START}/tmp`, "/session"]) {
    if (!FS().analyzePath(dir).exists) FS().mkdir(dir);
  }
  try {
    await store.open();
    if (!(await load())) {
      let files = null;
      try {
        files = await earlierDesktop();
      } catch (e) {
        files = null;
      }
      desktop.clear();
      for (const [path, bytes] of files || bundled()) desktop.set(path, bytes);
      await store.change([...desktop, [FILLED, 1]]);
    }
  } catch (e) {
    store.db = null;
    desktop.clear();
    for (const [path, bytes] of bundled()) desktop.set(path, bytes);
    answer("desktop-answer", `This browser keeps no files here (${e}): changes last until the page is left.`, true);
  }
  mounted = true;
}

function clearFolder(folder) {
  for (const name of FS().readdir(folder)) {
    if (name !== "." && name !== ".." && isFile(`${folder}/${name}`)) FS().unlink(`${folder}/${name}`);
  }
}

// What is told of each change of the shell's folders: ({puts, removes,
// all}), `all` when they were written anew as a whole.
const folderListeners = [];
export function onFolders(listener) {
  folderListeners.push(listener);
}
const told = (change) => folderListeners.forEach((listener) => listener(change));

// The shell's folders as `files` (the desktop) holds them.
export function writeFolders(files = desktop) {
  for (const folder of ["desk", "gfx"]) clearFolder(`${START}/${folder}`);
  const puts = [...files].filter(([path]) => path !== INI && !path.startsWith("."));
  for (const [path, bytes] of puts) FS().writeFile(`${START}/${path}`, bytes);
  told({ puts, removes: [], all: true });
}

// A change of the shell's folders (as onFolders told it) made again, in
// the replay of a session resumed; the desktop already has it.
export function makeAgain(change) {
  if (change.all) {
    for (const folder of ["desk", "gfx"]) clearFolder(`${START}/${folder}`);
  }
  for (const path of change.removes) {
    try {
      FS().unlink(`${START}/${path}`);
    } catch (e) {
      // not there
    }
  }
  for (const [path, bytes] of change.puts) FS().writeFile(`${START}/${path}`, bytes);
  told(change);
}

// Keeps a file: in the shell's folder at once (an icon runs its script as
// it is now) and in the browser. Returns what keep returns.
export async function putFile(path, bytes) {
  desktop.set(path, bytes);
  if (path !== INI) {
    FS().writeFile(`${START}/${path}`, bytes);
    told({ puts: [[path, bytes]], removes: [], all: false });
  }
  return keep([[path, bytes]]);
}

// Forgets a file, in the shell's folder too.
export function dropFile(path) {
  desktop.delete(path);
  try {
    FS().unlink(`${START}/${path}`);
  } catch (e) {
    // not in the shell's folder
  }
  told({ puts: [], removes: [path], all: false });
}

// Another tab changed the desktop.
tabs?.addEventListener("message", async () => {
  if (!mounted || !store.db) return;
  try {
    await load();
  } catch (e) {
    return;
  }
  writeFolders();
  changed();
});
