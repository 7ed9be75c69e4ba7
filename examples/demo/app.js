"use strict";

const STORAGE_KEY = "organizer-demo-notes";

function loadNotes() {
  try {
    const notes = JSON.parse(localStorage.getItem(STORAGE_KEY) || "[]");
    return Array.isArray(notes) ? notes.filter((n) => typeof n === "string") : [];
  } catch {
    return [];
  }
}

function saveNotes(notes) {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(notes));
}

function renderNotes() {
  const notes = loadNotes();
  const list = document.getElementById("notes");
  list.replaceChildren(...notes.map((text, index) => {
    const item = document.createElement("li");
    const label = document.createElement("span");
    label.textContent = text;
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = "Remove";
    remove.addEventListener("click", () => {
      const current = loadNotes();
      current.splice(index, 1);
      saveNotes(current);
      renderNotes();
    });
    item.append(label, remove);
    return item;
  }));
  document.getElementById("notes-empty").hidden = notes.length > 0;
}

document.getElementById("note-form").addEventListener("submit", (event) => {
  event.preventDefault();
  const input = document.getElementById("note-text");
  const text = input.value.trim();
  if (!text) return;
  saveNotes([...loadNotes(), text]);
  input.value = "";
  renderNotes();
});

document.getElementById("file").addEventListener("change", (event) => {
  const file = event.target.files[0];
  const info = document.getElementById("file-info");
  info.textContent = file
    ? `${file.name}: ${file.size} bytes${file.type ? ", " + file.type : ""}`
    : "No file chosen.";
});

const dark = matchMedia("(prefers-color-scheme: dark)");
function showScheme() {
  document.getElementById("scheme").textContent = dark.matches ? "dark" : "light";
}
dark.addEventListener("change", showScheme);

if (loadNotes().length === 0 && localStorage.getItem(STORAGE_KEY) === null) {
  saveNotes(["Buy coffee beans", "Call the printer about the invoices", "Plan Friday's review"]);
}
renderNotes();
showScheme();
