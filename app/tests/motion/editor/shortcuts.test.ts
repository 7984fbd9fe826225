import { describe, expect, it } from "vitest";
import { interactionKeys } from "../../../src/motion/editor/shortcuts";

function press(target: HTMLElement, init: KeyboardEventInit) {
  document.body.append(target);
  let event: KeyboardEvent | null = null;
  target.addEventListener("keydown", (e) => (event = e), { once: true });
  target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, ...init }));
  target.remove();
  return interactionKeys(event!);
}

const element = (html: string) => {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return holder.firstElementChild as HTMLElement;
};

describe("interactionKeys", () => {
  it.each([
    ["Ctrl+S in the frame field", '<input type="number">', { key: "s", ctrlKey: true }, "save"],
    ["Cmd+S on a button", "<button>Undo</button>", { key: "S", metaKey: true }, "save"],
    ["Ctrl+Z in the frame field", '<input type="number">', { key: "z", ctrlKey: true }, null],
    ["Ctrl+Z in a list", "<select></select>", { key: "z", ctrlKey: true }, null],
    ["Ctrl+Z in editable text", '<div contenteditable="true"></div>', { key: "z", ctrlKey: true }, null],
    ["Ctrl+Z outside fields", "<div></div>", { key: "z", ctrlKey: true }, "undo"],
    ["Ctrl+Shift+Z outside fields", "<div></div>", { key: "Z", ctrlKey: true, shiftKey: true }, "redo"],
    ["Ctrl+Z on a check box", '<input type="checkbox">', { key: "z", ctrlKey: true }, "undo"],
    ["Space outside fields", "<div></div>", { key: " " }, "toggle-play"],
    ["a held Space", "<div></div>", { key: " ", repeat: true }, "suppress"],
    ["Space on the Undo button", "<button>Undo</button>", { key: " " }, null],
    ["Space on a button role", '<div role="button"></div>', { key: " " }, null],
    ["Space in a text field", '<input type="text">', { key: " " }, null],
    ["a plain letter", "<div></div>", { key: "s" }, null],
  ] as const)("%s", (_name, html, init, expected) => {
    expect(press(element(html), init)).toBe(expected);
  });
});
