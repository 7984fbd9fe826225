import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";
import { secretStore } from "../../src/shell/secretStore";
import { confirmAction, openDialog } from "../../src/shell/dialogs";
import { fileManagerNameFor, openExternal, revealInFileManager } from "../../src/shell/opener";
import { closeGuard, useHoldCloseGuard } from "../../src/shell/closeGuard";

afterEach(() => {
  removeBridge();
  localStorage.clear();
  vi.restoreAllMocks();
});

afterEach(cleanup);

describe("in the desktop application", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ["reads a secret", () => secretStore.get("github.token"), "secret_get", { name: "github.token" }],
    ["writes a secret", () => secretStore.set("a", "b"), "secret_set", { name: "a", value: "b" }],
    ["deletes a secret", () => secretStore.delete("a"), "secret_delete", { name: "a" }],
    [
      "opens a link",
      () => openExternal("https://x.example/"),
      "plugin:opener|open_url",
      { url: "https://x.example/" },
    ],
    [
      "reveals a file",
      () => revealInFileManager("/p/a.ts"),
      "plugin:opener|reveal_item_in_dir",
      { paths: ["/p/a.ts"] },
    ],
    [
      "asks for confirmation",
      () => confirmAction("Delete?"),
      "plugin:dialog|message",
      { message: "Delete?", title: "Quillmoor", kind: "warning", buttons: "OkCancel" },
    ],
  ])("%s through the shell", async (_case, call, command, args) => {
    const bridge = installFakeBridge(() => null);
    await call();
    expect(bridge.invoke).toHaveBeenCalledWith(command, args);
    expect(localStorage.length).toBe(0);
  });

  it.each([
    ["Ok", true],
    ["Cancel", false],
    ["OK", false],
  ])("a dialog answer of %s confirms: %s", async (answer, confirmed) => {
    installFakeBridge(() => answer);
    await expect(confirmAction("Sure?")).resolves.toBe(confirmed);
  });

  it("sends frozen picker options and passes errors on", async () => {
    const bridge = installFakeBridge(() => "/home/u/projects");
    await expect(openDialog({ directory: true, title: "Choose the projects folder" })).resolves.toBe(
      "/home/u/projects",
    );
    const { options } = bridge.invoke.mock.calls[0][1] as { options: object };
    expect(Object.isFrozen(options)).toBe(true);
    bridge.invoke.mockRejectedValueOnce("Command plugin:dialog|open not allowed by ACL");
    await expect(openDialog({})).rejects.toBe("Command plugin:dialog|open not allowed by ACL");
  });

  it("passes the vault's error texts on unchanged", async () => {
    const bridge = installFakeBridge(() => null);
    bridge.invoke.mockRejectedValueOnce("keychain locked");
    await expect(secretStore.set("a", "b")).rejects.toBe("keychain locked");
  });

  it("reports unsaved work with set_unsaved_changes", async () => {
    const bridge = installFakeBridge(() => null);
    const release = closeGuard.hold();
    release();
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(2), { timeout: 5000 });
    expect(bridge.invoke.mock.calls).toEqual([
      ["set_unsaved_changes", { dirty: true }],
      ["set_unsaved_changes", { dirty: false }],
    ]);
  });
});

describe("in a plain browser", () => {
  it("keeps secrets in local storage under dev-secret:", async () => {
    await secretStore.set("github.token", "t");
    expect(localStorage.getItem("dev-secret:github.token")).toBe("t");
    await expect(secretStore.get("github.token")).resolves.toBe("t");
    await secretStore.delete("github.token");
    await expect(secretStore.get("github.token")).resolves.toBeNull();
  });

  it("uses the browser's confirmation and a new tab", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await expect(confirmAction("Delete?")).resolves.toBe(true);
    expect(confirm).toHaveBeenCalledWith("Delete?");
    await openExternal("https://x.example/");
    expect(open).toHaveBeenCalledWith("https://x.example/", "_blank", "noopener");
  });

  it("has no pickers and no file manager", async () => {
    await expect(openDialog({ directory: true })).rejects.toThrow();
    await expect(revealInFileManager("/a")).rejects.toThrow();
  });

  it("tracks unsaved work without telling anyone", () => {
    const release = closeGuard.hold();
    expect(closeGuard.snapshot().dirty).toBe(true);
    release();
    expect(closeGuard.snapshot().dirty).toBe(false);
  });
});

function Editor({ dirty }: { dirty: boolean }) {
  useHoldCloseGuard(dirty);
  return null;
}

describe("useHoldCloseGuard", () => {
  it("holds while active and mounted", () => {
    const view = render(<Editor dirty={false} />);
    expect(closeGuard.snapshot().dirty).toBe(false);
    view.rerender(<Editor dirty />);
    expect(closeGuard.snapshot().dirty).toBe(true);
    act(() => view.unmount());
    expect(closeGuard.snapshot().dirty).toBe(false);
  });
});

describe("fileManagerName", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", "Finder"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0", "File Explorer"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "your file manager"],
  ])("for %s is %s", (userAgent, name) => {
    expect(fileManagerNameFor(userAgent)).toBe(name);
  });
});
