// The script editor and new scripts. Line numbers count from 1. As one
// types, the checker's findings (Module.checkScript) are marked beside
// their lines and listed under the editor.

import { STANDIN, bytesToText, textToBytes } from "./bytes.js";
import { changed, desktop, INI, bundledIni, onChange, putFile } from "./desktop.js";
import { $ } from "./dom.js";
import { Module } from "./machine.js";
import { note } from "./messages.js";

const NAME = /^[A-Za-z0-9_-]{1,8}$/;

export let editing = null; // the script in the editor, a name in desk/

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

export function openEditor(name) {
  const bytes = desktop.get(`desk/${name}`);
  if (!bytes) {
    note(`desk/${name} is no more.`, true);
    return;
  }
  $("text").value = bytesToText(bytes);
  editing = name;
  $("editing").textContent = `desk/${name}`;
  $("editor").hidden = false;
  $("text").focus({ preventScroll: true });
  $("text").scrollTop = 0;
  findings = [];
  showFindings([]);
  check();
}

export function closeEditor() {
  editing = null;
  $("editor").hidden = true;
}

// The script edited is gone, or an icon's place follows the desk's files.
onChange(() => {
  if (!editing) return;
  if (!desktop.has(`desk/${editing}`)) closeEditor();
  else check();
});

$("close-editor").addEventListener("click", closeEditor);

$("editor").addEventListener("submit", async (event) => {
  event.preventDefault();
  if (!editing) return;
  let bytes;
  try {
    bytes = textToBytes($("text").value);
  } catch (e) {
    note(`Not saved: ${e.message}`, true);
    return;
  }
  const name = editing;
  await putFile(`desk/${name}`, bytes);
  changed();
  note(`Saved desk/${name}: its icon runs it as it is now.`);
});

$("add-script").addEventListener("submit", async (event) => {
  event.preventDefault();
  const name = $("new-name").value.trim();
  if (!NAME.test(name)) {
    note("A script's name is 1 to 8 letters, digits, - or _.", true);
    return;
  }
  const file = `${name.toLowerCase()}.txt`;
  if (desktop.has(`desk/${file}`)) {
    note(`desk/${file} exists already.`, true);
    return;
  }
  $("new-name").value = "";
  await putFile(`desk/${file}`, textToBytes(`newwin 1 160 120 ${name}\nprint 10 40 Hello! 1\n`));
  changed();
  openEditor(file);
  note(`Added desk/${file}: its icon appears when the shell starts again.`);
});
