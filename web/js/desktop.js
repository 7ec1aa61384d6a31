// The desktop: desk/NAME, gfx/NAME and tresko.ini, kept in the browser's
// IndexedDB one record a file, and copied into the shell's start directory.
//
// `desktop` holds every file by its path in the start directory. Each
// change writes the one record it changes, so two tabs never undo each
// other's changes; a session starts from what the browser holds then. What
// shows the files listens for changes (onChange) and is told of each
// (changed).

import { FS } from "./machine.js";
import { note } from "./messages.js";

export const START = "/tresko"; // the start directory the shell runs in
const BUNDLE = "/bundle"; // the bundled start directory, as shipped
export const INI = "tresko.ini";

export const desktop = new Map();
export const FILLED = ".filled"; // a record once the desktop has been made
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
      t.onerror = t.onabort = () => reject(t.error);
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
  async change(puts, removes = [], clear = false) {
    if (!this.db) return;
    const t = this.db.transaction("files", "readwrite");
    const files = t.objectStore("files");
    if (clear) files.clear();
    for (const path of removes) files.delete(path);
    for (const [path, bytes] of puts) files.put(bytes, path);
    await this.done(t);
    tabs?.postMessage("changed");
  },
};

const tabs = "BroadcastChannel" in window ? new BroadcastChannel("tresko") : null;

export async function keep(puts, removes = [], clear = false) {
  try {
    await store.change(puts, removes, clear);
  } catch (e) {
    note(`Your change could not be kept in this browser: ${e}`, true);
  }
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

export function bundled() {
  const files = new Map();
  for (const folder of ["desk", "gfx"]) {
    for (const name of FS().readdir(`${BUNDLE}/${folder}`)) {
      const path = `${BUNDLE}/${folder}/${name}`;
      if (!name.startsWith(".") && isFile(path)) files.set(`${folder}/${name}`, FS().readFile(path));
    }
  }
  return files;
}

export const bundledIni = () => FS().readFile(`${BUNDLE}/${INI}`);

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
  for (const dir of [START, `${START}/desk`, `${START}/gfx`, `${START}/tmp`]) {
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
    note(`This browser keeps no files here (${e}): changes last until the page is left.`, true);
  }
  mounted = true;
}

function clearFolder(folder) {
  for (const name of FS().readdir(folder)) {
    if (name !== "." && name !== ".." && isFile(`${folder}/${name}`)) FS().unlink(`${folder}/${name}`);
  }
}

// The shell's folders as the desktop holds them.
export function writeFolders() {
  for (const folder of ["desk", "gfx"]) clearFolder(`${START}/${folder}`);
  for (const [path, bytes] of desktop) {
    if (path !== INI) FS().writeFile(`${START}/${path}`, bytes);
  }
}

// Keeps a file: in the shell's folder at once (an icon runs its script as
// it is now) and in the browser.
export async function putFile(path, bytes) {
  desktop.set(path, bytes);
  if (path !== INI) FS().writeFile(`${START}/${path}`, bytes);
  await keep([[path, bytes]]);
}

// Forgets a file, in the shell's folder too.
export function dropFile(path) {
  desktop.delete(path);
  try {
    FS().unlink(`${START}/${path}`);
  } catch (e) {
    // not in the shell's folder
  }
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
