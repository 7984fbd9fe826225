// The film panel in the real window: a project whose take is open in the animation workspace with
// its preview, the panel's fields set as a user sets them, and an export pressed to its outcome.
// Shared by the window's film test and its film benchmark.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";

import { agentCall, openNewProject, pressButton, waitInPage } from "./webdriver.mjs";
import { startPreview } from "./project.mjs";

export const filmPanel = 'section[aria-label="Film export"]';
/** The expression of the panel's download link (null until a film is saved). */
export const filmLink = `document.querySelector('${filmPanel} a[download]')`;

/** Sets a field the page renders (a number input or a select) as typing or choosing would. */
export const setField = ({ inPage }, label, value) =>
  inPage(
    `const done = arguments[arguments.length - 1];
    const field = document.querySelector('[aria-label="' + arguments[0] + '"]');
    const select = field instanceof HTMLSelectElement;
    const kind = select ? HTMLSelectElement : HTMLInputElement;
    Object.getOwnPropertyDescriptor(kind.prototype, "value").set.call(field, arguments[1]);
    field.dispatchEvent(new Event(select ? "change" : "input", { bubbles: true }));
    done(field.value);`,
    label,
    String(value),
  );

/**
 * A new project `name` under `projectsRoot` holding `files` ({project path: bytes}) and the take
 * `document` at `takePath`, opened in the animation workspace with its preview running. Answers
 * the project's id.
 */
export async function openTakeWorkspace(session, projectsRoot, name, { takePath, document, files = {} }) {
  const id = await openNewProject(session, name);
  for (const [path, bytes] of Object.entries(files)) {
    const target = join(projectsRoot, id, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, bytes);
  }
  const written = await agentCall(session, "POST", `/projects/${id}/authoring/operations`, {
    version: 1,
    actor: "setup",
    requestId: `setup-${id}`,
    path: takePath,
    document,
  });
  assert.equal(written?.failed, undefined, JSON.stringify(written));
  await startPreview(session);
  await pressButton(session, "Animate");
  await waitInPage(
    session,
    `document.querySelector('[role="group"][aria-label="Animation workspace"]')`,
    "the animation workspace",
  );
  await waitInPage(
    session,
    `document.querySelector('iframe[title="preview"]')`,
    "the preview in the workspace",
  );
  return id;
}

/**
 * Presses Export video and answers the panel's outcome: the saved film's link or its alert text,
 * waiting for it up to `ms`.
 */
export async function exportFilm(session, ms = 240_000) {
  await pressButton(session, "Export video");
  return waitInPage(
    session,
    `(() => {
      const alert = document.querySelector('${filmPanel} [role="alert"]');
      if (alert) return { alert: alert.textContent.trim() };
      const saved = ${filmLink};
      return saved && { name: saved.download };
    })()`,
    "the film saved or refused",
    ms,
  );
}

/** The size of the film the page holds behind its download link. */
export const filmBytes = ({ inPage }) =>
  inPage(`const done = arguments[arguments.length - 1];
    fetch(${filmLink}.href).then((r) => r.blob()).then((blob) => done(blob.size), (e) => done(String(e)));`);
