// The panel's lists of desk/ and gfx/ (each file to edit, download or
// delete) and folding the panel away.

import { changed, desktop, dropFile, keep, mounted, namesIn, notKept, onChange } from "./desktop.js";
import { $, download, sizeText } from "./dom.js";
import { draftOf, openEditor } from "./editor.js";
import { answer } from "./messages.js";
import { layout } from "./screen.js";

function button(text, label, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  if (label) b.setAttribute("aria-label", label);
  b.addEventListener("click", action);
  return b;
}

function fileRow(folder, name, open) {
  const item = document.createElement("li");
  const path = `${folder}/${name}`;
  let title;
  if (open) {
    title = button(name, `Edit ${path}`, open);
  } else {
    title = document.createElement("span");
    title.textContent = name;
  }
  title.classList.add("name");
  const marks = [title];
  if (open && draftOf(name) !== null) {
    const draft = document.createElement("span");
    draft.className = "draft";
    draft.textContent = "draft";
    draft.title = "It has changes not saved yet: open it to go on with them.";
    marks.push(draft);
  }
  const size = document.createElement("span");
  size.className = "size";
  size.textContent = sizeText(desktop.get(path).length);
  item.append(
    ...marks,
    size,
    button("Download", `Download ${path}`, () => download(name, desktop.get(path), "application/octet-stream")),
    button("Delete", `Delete ${path}`, () => removeFile(folder, name))
  );
  return item;
}

function listFiles() {
  if (!mounted) return;
  $("scripts").replaceChildren(...namesIn("desk").map((n) => fileRow("desk", n, () => openEditor(n))));
  $("pictures").replaceChildren(...namesIn("gfx").map((n) => fileRow("gfx", n, null)));
}
onChange(listFiles);

async function removeFile(folder, name) {
  const path = `${folder}/${name}`;
  const warning = path === "desk/boot.txt" ? " The shell cannot start without it." : "";
  if (!window.confirm(`Delete ${path}?${warning}`)) return;
  dropFile(path);
  changed();
  const where = folder === "desk" ? "scripts-answer" : "pictures-answer";
  answer(where, `Deleting ${path}…`);
  const lost = await keep([], [path]);
  if (lost) answer(where, notKept(`The deletion of ${path}`, lost), true);
  else answer(where, `Deleted ${path}; the shell shows it no more when it starts again.`);
}

$("fold").addEventListener("click", () => {
  const folded = $("page").classList.toggle("folded");
  $("fold").setAttribute("aria-expanded", String(!folded));
  $("fold").textContent = folded ? "Show the panel" : "Hide the panel";
  layout();
});
