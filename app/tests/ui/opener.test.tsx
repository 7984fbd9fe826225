// Links and buttons that open a page in the browser or a folder in the file manager, against a
// shell that refuses: the refusal's text stands in red right after the control, and nothing escapes
// as an unhandled rejection. Real screens use them, as two of them show here.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { communityApi } from "../../src/hosted/webApi";
import { ShareIt } from "../../src/preview/captures/ShareIt";
import { FastModeSection } from "../../src/settings/run-options/FastModeSection";
import { revealInFileManager } from "../../src/shell/opener";
import { ExternalLink, OpenButton } from "../../src/ui/ExternalLink";
import type { Project } from "../../src/agent";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";

// How the shell's opener answers a link outside its scope, and a folder it cannot show.
const refusal = (cmd: string, args?: Record<string, unknown>) =>
  cmd === "plugin:opener|open_url"
    ? `Not allowed to open url ${String(args?.url)}`
    : `no file manager could show ${String((args?.paths as string[])[0])}`;

const unhandled = vi.fn();
beforeAll(() => {
  process.on("unhandledRejection", unhandled);
});
afterAll(() => {
  process.off("unhandledRejection", unhandled);
});
afterEach(() => {
  cleanup();
  removeBridge();
  unhandled.mockClear();
});

/** Lets rejections that nobody handled reach the process's listener. */
const settle = () => act(() => new Promise<void>((resolve) => setImmediate(resolve)));

const click = (label: string) => fireEvent.click(screen.getByText(label));

interface Case {
  show: () => ReactElement;
  label: string;
  press: (label: string) => void;
  command: string;
  args: Record<string, unknown>;
}

const cases: [string, Case][] = [
  [
    "a button to a web page",
    {
      show: () => <OpenButton address="file:///etc/hosts">Docs</OpenButton>,
      label: "Docs",
      press: click,
      command: "plugin:opener|open_url",
      args: { url: "file:///etc/hosts" },
    },
  ],
  [
    "a link, clicked",
    {
      show: () => <ExternalLink address="https://docs.example/a">Docs</ExternalLink>,
      label: "Docs",
      press: click,
      command: "plugin:opener|open_url",
      args: { url: "https://docs.example/a" },
    },
  ],
  [
    "a link, with the middle button",
    {
      show: () => <ExternalLink address="https://docs.example/a">Docs</ExternalLink>,
      label: "Docs",
      press: (label) =>
        fireEvent(screen.getByText(label), new MouseEvent("auxclick", { bubbles: true, button: 1 })),
      command: "plugin:opener|open_url",
      args: { url: "https://docs.example/a" },
    },
  ],
  [
    "a button to a page of the maker's site",
    {
      show: () => (
        <OpenButton address="/@ada" opener={communityApi.site}>
          Ada
        </OpenButton>
      ),
      label: "Ada",
      press: click,
      command: "plugin:opener|open_url",
      args: { url: "https://quillmoor.example/@ada" },
    },
  ],
  [
    "a button that shows a folder",
    {
      show: () => (
        <OpenButton address="/home/u/Quillmoor" opener={revealInFileManager}>
          Show it
        </OpenButton>
      ),
      label: "Show it",
      press: click,
      command: "plugin:opener|reveal_item_in_dir",
      args: { paths: ["/home/u/Quillmoor"] },
    },
  ],
  [
    "the fast mode section's link inside its text",
    {
      show: () => <FastModeSection />,
      label: "How it works",
      press: click,
      command: "plugin:opener|open_url",
      args: { url: "https://quillmoor.example/docs/fast-mode" },
    },
  ],
  [
    "the captures' Post on X",
    {
      show: () => <ShareIt project={{ id: "p1", name: "Room" } as Project} />,
      label: "Post on X",
      press: click,
      command: "plugin:opener|open_url",
      args: { url: expect.stringMatching(/^https:\/\/x\.com\/intent\/post\?text=/) },
    },
  ],
];

describe("opening from a control", () => {
  it.each(cases)("%s: a refusal shows in red right after it, and nothing is left unhandled", async (_, c) => {
    const bridge = installFakeBridge((cmd, args) => {
      throw refusal(cmd, args);
    });
    render(c.show());
    c.press(c.label);
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(c.command, c.args);
    const message = refusal(c.command, bridge.invoke.mock.calls[0][1]);
    const shown = await screen.findByText(message);
    expect(shown.className).toContain("text-red-400");
    expect(screen.getByText(c.label).closest("a, button")?.nextElementSibling).toBe(shown);
    await settle();
    expect(unhandled).not.toHaveBeenCalled();
  });

  it.each(cases)(
    "%s: an opening that goes through shows nothing, and clears an earlier refusal",
    async (_, c) => {
      let refuse = true;
      const bridge = installFakeBridge((cmd, args) => {
        if (refuse) throw refusal(cmd, args);
        return null;
      });
      const { container } = render(c.show());
      c.press(c.label);
      await waitFor(() => expect(container.querySelector(".text-red-400")).not.toBeNull());
      refuse = false;
      c.press(c.label);
      await waitFor(() => expect(container.querySelector(".text-red-400")).toBeNull());
      expect(bridge.invoke).toHaveBeenCalledTimes(2);
      await settle();
      expect(unhandled).not.toHaveBeenCalled();
    },
  );
});
