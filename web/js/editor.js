// The script editor and new scripts. Line numbers count from 1. As one
// types, the checker's findings (Module.checkScript) are marked beside
// their lines and listed under the editor. An edit not yet saved is marked,
// and kept in the browser as a draft (localStorage) at every keystroke: a
// script opened again, after another or after a reload, comes back with it.

import { STANDIN, bytesToText, textToBytes } from "./bytes.js";
import { changed, desktop, INI, bundledIni, notKept, onChange, putFile, SCRIPT_NAME } from "./desktop.js";
import { $ } from "./dom.js";
import { Module } from "./machine.js";
import { answer } from "./messages.js";

let editing = null; // the script in the editor, a name in desk/
let savedText = ""; // what the script holds, as the editor shows it

// ---- Drafts ----

const DRAFT = "tresko-draft:desk/";

export function draftOf(name) {
  try {
    return localStorage.getItem(DRAFT + name);
  } catch (e) {
    return null;
  }
}

function keepDraft(name, text) {
  try {
    const had = localStorage.getItem(DRAFT + name) !== null;
    if (text === null) localStorage.removeItem(DRAFT + name);
    else localStorage.setItem(DRAFT + name, text);
    if (had !== (text !== null)) changed(); // the list marks a script with a draft
    return true;
  } catch (e) {
    answer("editor-answer", `Your changes to desk/${name} could not be kept as a draft (${e.message || e}): save them.`, true);
    return false;
  }
}

// Drafts of scripts the desktop no longer holds go with them; a desktop
// replaced as a whole (a reset, an import) takes every draft with it.
function dropDrafts(all = false) {
  try {
    for (const key of Object.keys(localStorage)) {
      if (key.startsWith(DRAFT) && (all || !desktop.has(`desk/${key.slice(DRAFT.length)}`))) localStorage.removeItem(key);
    }
  } catch (e) {
    // no drafts kept here
  }
}

const unsaved = () => editing !== null && $("text").value !== savedText;

function showUnsaved() {
  const dirty = unsaved();
  $("unsaved").hidden = !dirty;
  $("discard").hidden = !dirty;
  $("editor").classList.toggle("changed", dirty);
}

// The shell's checker on a script of desk/ as the editor holds it, with
// the settings the next session starts with: [{line, message}], each as
// tresko --check says it, line null for the file as a whole (its name,
// its icon). The checker writes the stand-in byte as \xff; the list shows
// it as the editor does.
function checkScript(name, bytes) {
  const label = new TextEncoder().encode(`${name}\0`);
  const settings = desktop.get(INI) || bundledIni();
  const at = Module._web_script_buffer(label.length + settings.length + bytes.length);
  Module.HEAPU8.set(label, at);
  Module.HEAPU8.set(settings, at + label.length);
  Module.HEAPU8.set(bytes, at + label.length + settings.length);
  const text = Module.UTF8ToString(
    Module._web_check_script(at, at + label.length, settings.length, at + label.length + settings.length, bytes.length)
  );
  const prefix = `desk/${name}:`;
  const shown = (message) => message.replaceAll("\\xff", STANDIN);
  return text
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => {
      const rest = line.startsWith(prefix) ? line.slice(prefix.length) : ` ${line}`;
      const numbered = /^(\d+): /.exec(rest);
      if (numbered) return { line: Number(numbered[1]), message: shown(rest.slice(numbered[0].length)) };
      return { line: null, message: shown(rest.trimStart()) };
    });
}
Module.checkScript = checkScript;

let findings = [];

function showGutter() {
  const lines = $("text").value.split("\n").length;
  const marked = new Map();
  for (const f of findings) {
    if (f.line !== null) marked.set(f.line, marked.has(f.line) ? `${marked.get(f.line)}\n${f.message}` : f.message);
  }
  const gutter = $("gutter");
  gutter.replaceChildren();
  for (let line = 1; line <= lines; ++line) {
    const row = document.createElement("span");
    row.textContent = marked.has(line) ? `! ${line}` : String(line);
    if (marked.has(line)) {
      row.className = "finding";
      row.title = marked.get(line);
    }
    gutter.append(row, "\n");
  }
  gutter.scrollTop = $("text").scrollTop;
}

function showFindings(list) {
  findings = Array.isArray(list)
    ? list.filter((f) => (f.line === null || Number.isInteger(f.line)) && typeof f.message === "string")
    : [];
  $("findings").replaceChildren(
    ...findings.map((f) => {
      const item = document.createElement("li");
      item.textContent = f.line === null ? f.message : `Line ${f.line}: ${f.message}`;
      return item;
    })
  );
  showGutter();
}

let checkTimer = 0;
export function check() {
  clearTimeout(checkTimer);
  checkTimer = setTimeout(() => {
    if (!editing || typeof Module.checkScript !== "function") return showFindings([]);
    try {
      showFindings(Module.checkScript(editing, textToBytes($("text").value)));
    } catch (e) {
      showFindings([]);
    }
  }, 150);
}

$("text").addEventListener("input", () => {
  showGutter();
  check();
  if (editing) keepDraft(editing, unsaved() ? $("text").value : null);
  showUnsaved();
});
$("text").addEventListener("scroll", () => {
  $("gutter").scrollTop = $("text").scrollTop;
});

function typeStandin() {
  const area = $("text");
  area.focus();
  area.setRangeText(STANDIN, area.selectionStart, area.selectionEnd, "end");
  area.dispatchEvent(new Event("input"));
}
$("text").addEventListener("keydown", (event) => {
  if (event.key === " " && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    typeStandin();
  } else if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    $("editor").requestSubmit();
  }
});
$("standin").addEventListener("click", typeStandin);

// Says where the edits of the script left are kept.
function leaving(where) {
  if (!unsaved()) return;
  answer(where, `Your changes to desk/${editing} are not saved: they are kept as a draft, and come back when you open it again.`);
}

export function openEditor(name) {
  const bytes = desktop.get(`desk/${name}`);
  if (!bytes) {
    answer("scripts-answer", `desk/${name} is no more.`, true);
    return;
  }
  if (editing !== name) leaving("scripts-answer");
  savedText = bytesToText(bytes);
  const draft = draftOf(name);
  $("text").value = draft !== null ? draft : savedText;
  editing = name;
  $("editing").textContent = `desk/${name}`;
  $("editor").hidden = false;
  $("text").focus({ preventScroll: true });
  $("text").scrollTop = 0;
  findings = [];
  showFindings([]);
  check();
  if (draft !== null && draft !== savedText) {
    answer("editor-answer", `Your unsaved changes to desk/${name} are back: Save keeps them, Discard them brings back the script as it is.`);
  } else if (draft !== null) {
    keepDraft(name, null);
  }
  showUnsaved();
}

function closeEditor() {
  editing = null;
  $("editor").hidden = true;
}

// A desktop replaced as a whole: its edits, drafts too, go with it.
export function forgetEdits() {
  closeEditor();
  dropDrafts(true);
}

// The script edited is gone, or an icon's place follows the desk's files.
onChange(() => {
  dropDrafts();
  if (!editing) return;
  if (!desktop.has(`desk/${editing}`)) closeEditor();
  else check();
});

$("close-editor").addEventListener("click", () => {
  leaving("scripts-answer");
  closeEditor();
});

$("discard").addEventListener("click", () => {
  if (!editing) return;
  $("text").value = savedText;
  keepDraft(editing, null);
  showGutter();
  check();
  showUnsaved();
  answer("editor-answer", `desk/${editing} is back as it was saved.`);
});

// Saves the script in the editor; true once the browser has kept it.
export async function saveEditing() {
  if (!editing) return false;
  let bytes;
  try {
    bytes = textToBytes($("text").value);
  } catch (e) {
    answer("editor-answer", `Not saved: ${e.message}`, true);
    return false;
  }
  const name = editing;
  const text = $("text").value;
  const lost = await putFile(`desk/${name}`, bytes);
  if (editing === name) {
    savedText = text;
    if ($("text").value === text) keepDraft(name, null);
    showUnsaved();
  }
  changed();
  if (lost) {
    answer("editor-answer", notKept(`desk/${name}`, lost), true);
    return false;
  }
  answer("editor-answer", `Saved desk/${name}: its icon runs it as it is now.`);
  return true;
}

$("editor").addEventListener("submit", (event) => {
  event.preventDefault();
  saveEditing();
});

// ---- New scripts ----

// Why a new script may not have the name typed, or null.
function nameProblem(name) {
  if (name === "") return "Type a name: 1 to 8 letters, digits, - or _.";
  const wrong = [...name].find((c) => !/[A-Za-z0-9_-]/.test(c));
  if (wrong === " ") return "A name holds no blanks: use - or _ between words.";
  if (wrong) return `A name holds only letters A to Z, digits, - and _, not "${wrong}".`;
  if (name.length > 8) return `That is ${name.length} letters: a name has at most 8.`;
  if (desktop.has(`desk/${name.toLowerCase()}.txt`)) return `desk/${name.toLowerCase()}.txt exists already: open it from the list.`;
  return null;
}

function showNameProblem(problem) {
  $("new-name-why").textContent = problem || "";
  $("new-name").setAttribute("aria-invalid", problem ? "true" : "false");
}

$("new-name").addEventListener("input", () => {
  const name = $("new-name").value.trim();
  showNameProblem(name === "" ? null : nameProblem(name));
});

$("add-script").addEventListener("submit", async (event) => {
  event.preventDefault();
  const name = $("new-name").value.trim();
  const problem = nameProblem(name);
  showNameProblem(problem);
  if (problem) return;
  const file = `${name.toLowerCase()}.txt`;
  $("new-name").value = "";
  const lost = await putFile(`desk/${file}`, textToBytes(`newwin 1 160 120 ${name}\nprint 10 40 Hello! 1\n`));
  changed();
  openEditor(file);
  if (lost) answer("editor-answer", notKept(`desk/${file}`, lost), true);
  else answer("editor-answer", `Added desk/${file}: its icon appears when the shell starts again (Save and restart shows it now).`);
});

// Keeps script files (dropped on the page), asking before one replaces
// another, and says which it kept, with the checker's findings, and why it
// refused the others. `before` goes first in the answer.
const LARGEST_SCRIPT = 64 * 1024;

export async function answerScripts(files, where, before = "") {
  const done = [];
  const refused = [];
  let lost = null;
  for (const file of files) {
    const name = file.name.toLowerCase();
    if (!SCRIPT_NAME.test(file.name)) {
      refused.push(`${file.name} (a script's name is 1 to 8 letters, digits, - or _, then a dot and up to 3 more)`);
      continue;
    }
    if (file.size > LARGEST_SCRIPT) {
      refused.push(`${file.name} (larger than 64 KB, more than a script of 11 lines holds)`);
      continue;
    }
    if (desktop.has(`desk/${name}`) && !window.confirm(`desk/${name} exists. Replace it with the file dropped?`)) {
      refused.push(`${file.name} (you kept the one there)`);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    lost = (await putFile(`desk/${name}`, bytes)) || lost;
    let found = 0;
    try {
      found = Module.checkScript(name, bytes).length;
    } catch (e) {
      found = 0;
    }
    done.push(found ? `desk/${name} (${found} finding${found === 1 ? "" : "s"}: open it to see them)` : `desk/${name}`);
  }
  changed();
  let text = done.length ? `Added ${done.join(", ")}: the shell shows them when it starts again.` : "";
  if (refused.length) text += ` Not added: ${refused.join("; ")}.`;
  if (lost) text += ` ${notKept(done.join(", "), lost)}`;
  answer(where, `${before}${text.trim()}`, refused.length > 0 || lost !== null);
}
