import { QueryClient } from "@tanstack/react-query";
import { describe, expect, it, vi } from "vitest";
import { fileKeys as codeQueryKeys } from "../../src/agent/files";
import { changedWhileSavingMessage, FileEditStore } from "../../src/code/fileEditStore";
import { beforeRunStep, projectFileWriter } from "../../src/code/fileSaving";

/** A write function whose calls wait until the test settles them. */
function controlledWrite() {
  const calls: {
    path: string;
    content: string;
    base: string;
    done: () => void;
    fail: (e: unknown) => void;
  }[] = [];
  const write = vi.fn(
    (path: string, content: string, base: string) =>
      new Promise<void>((resolve, reject) =>
        calls.push({ path, content, base, done: resolve, fail: reject }),
      ),
  );
  return { write, calls };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("FileEditStore", () => {
  it("keeps no buffer for a change typed and deleted again, and publishes new snapshots only on change", () => {
    const store = new FileEditStore(vi.fn());
    const listener = vi.fn();
    store.subscribe(listener);
    const first = store.snapshot();
    store.edit("a.js", "x1", "x");
    expect(store.snapshot().files.get("a.js")).toEqual({ content: "x1", base: "x" });
    expect(store.snapshot()).not.toBe(first);
    store.edit("a.js", "x1", "x");
    expect(listener).toHaveBeenCalledTimes(1);
    store.edit("a.js", "x", "x");
    expect(store.snapshot().files).toEqual(new Map());
  });

  it("turns three saves issued during a write into two writes: the first text and the newest", async () => {
    const { write, calls } = controlledWrite();
    const store = new FileEditStore(write);
    store.edit("a.js", "one", "base");
    const listener = vi.fn();
    store.subscribe(listener);
    const loop = store.save("a.js", "one");
    // Listed as saving at once, though the write starts only after this turn.
    expect(store.snapshot().saving).toEqual(["a.js"]);
    expect(listener).toHaveBeenCalledOnce();
    expect(write).not.toHaveBeenCalled();
    await tick();
    store.edit("a.js", "two", "base");
    void store.save("a.js", "two");
    store.edit("a.js", "three", "base");
    void store.save("a.js", "three");
    store.edit("a.js", "four", "base");
    expect(store.save("a.js", "four")).toBe(loop);
    calls[0].done();
    await tick();
    expect(calls.map((c) => [c.content, c.base])).toEqual([
      ["one", "base"],
      ["four", "one"],
    ]);
    calls[1].done();
    await loop;
    expect(store.snapshot()).toEqual({ files: new Map(), saving: [] });
  });

  it("leaves typing during a write unsaved on the written text, and ignores discard and rebase meanwhile", async () => {
    const { write, calls } = controlledWrite();
    const store = new FileEditStore(write);
    store.edit("a.js", "v1", "v0");
    const loop = store.save("a.js", "v1");
    await tick();
    store.discard("a.js");
    store.rebase("a.js", "elsewhere");
    store.edit("a.js", "v2", "v0");
    expect(store.snapshot().files.get("a.js")).toEqual({ content: "v2", base: "v0" });
    calls[0].done();
    await loop;
    expect(store.snapshot()).toEqual({
      files: new Map([["a.js", { content: "v2", base: "v1" }]]),
      saving: [],
    });
    // After the loop, discard and rebase work again.
    store.rebase("a.js", "v1b");
    expect(store.snapshot().files.get("a.js")?.base).toBe("v1b");
    store.discard("a.js");
    expect(store.snapshot().files).toEqual(new Map());
  });

  it("keeps an edit back to the base while saving, as an edit of the text then written", async () => {
    const { write, calls } = controlledWrite();
    const store = new FileEditStore(write);
    store.edit("a.js", "v1", "v0");
    const loop = store.save("a.js", "v1");
    await tick();
    store.edit("a.js", "v0", "v0");
    expect(store.snapshot().files.get("a.js")).toEqual({ content: "v0", base: "v0" });
    calls[0].done();
    await loop;
    // The written text is now saved; the editor's text differs from it, so it stays an edit.
    expect(store.snapshot().files.get("a.js")).toEqual({ content: "v0", base: "v1" });
  });

  it("resolves a save of a clean file at once without writing", async () => {
    const write = vi.fn();
    const store = new FileEditStore(write);
    await store.save("a.js", "text");
    expect(write).not.toHaveBeenCalled();
  });

  it("writes a file back with its own line ending and compares in editor lines", async () => {
    const { write, calls } = controlledWrite();
    const store = new FileEditStore(write);
    store.edit("a.js", "a\nb", "a\r\nb");
    expect(store.snapshot().files).toEqual(new Map());
    store.edit("a.js", "a\nc", "a\r\nb");
    const loop = store.save("a.js", "a\nc");
    await tick();
    expect(calls[0]).toMatchObject({ content: "a\r\nc", base: "a\r\nb" });
    calls[0].done();
    await loop;
    expect(store.snapshot().files).toEqual(new Map());
  });
});

describe("files named like an object's own members", () => {
  const names = ["constructor", "toString", "valueOf", "__proto__"];

  it.each(names)("%s is clean until edited, then saved and clean again", async (name) => {
    const { write, calls } = controlledWrite();
    const store = new FileEditStore(write);
    await store.save(name, "text");
    expect(write).not.toHaveBeenCalled();
    expect(() => store.assertClean()).not.toThrow();

    store.edit(name, "mine", "saved");
    expect([...store.snapshot().files]).toEqual([[name, { content: "mine", base: "saved" }]]);
    store.rebase(name, "newer");
    const loop = store.save(name, "mine");
    await tick();
    expect(store.snapshot().saving).toEqual([name]);
    expect(calls[0]).toMatchObject({ path: name, content: "mine", base: "newer" });
    calls[0].done();
    await loop;
    expect(store.snapshot()).toEqual({ files: new Map(), saving: [] });

    store.edit(name, "again", "mine");
    store.discard(name);
    expect(store.snapshot().files).toEqual(new Map());
  });

  it("flushes all of them before a run", async () => {
    const written: string[] = [];
    const store = new FileEditStore(async (path) => void written.push(path));
    for (const name of names) store.edit(name, `${name} 1`, `${name} 0`);
    await beforeRunStep(store, () => null)();
    expect(written).toEqual(names);
    expect(store.snapshot().files).toEqual(new Map());
  });
});

describe("the page's write function", () => {
  it("sends the conditional write and records the written text as saved", async () => {
    const client = new QueryClient();
    const writeFile = vi.fn(async () => undefined);
    await projectFileWriter("p1", client, writeFile)("src/a.js", "new", "old");
    expect(writeFile).toHaveBeenCalledWith("p1", "src/a.js", "new", { content: "old" });
    expect(client.getQueryData(codeQueryKeys.file("p1", "src/a.js"))).toEqual({
      path: "src/a.js",
      content: "new",
    });
  });

  it("keeps the edit after a refused write, reports it and reads the saved text again", async () => {
    const client = new QueryClient();
    client.setQueryData(codeQueryKeys.file("p1", "a.js"), { path: "a.js", content: "theirs" });
    const store = new FileEditStore(
      projectFileWriter("p1", client, async () => {
        throw new Error("the file changed on disk");
      }),
    );
    store.edit("a.js", "mine", "old");
    await expect(store.save("a.js", "mine")).rejects.toThrow("Could not save a.js: the file changed on disk");
    expect(store.snapshot()).toEqual({
      files: new Map([["a.js", { content: "mine", base: "old" }]]),
      saving: [],
    });
    expect(client.getQueryState(codeQueryKeys.file("p1", "a.js"))?.isInvalidated).toBe(true);
  });

  it("reports a failure that is not an error object by its text", async () => {
    const write = projectFileWriter("p1", new QueryClient(), () => Promise.reject("offline"));
    await expect(write("a.js", "x", "y")).rejects.toThrow("Could not save a.js: offline");
  });
});

describe("the before-run step", () => {
  it("saves every edit, then runs the motion editor's step", async () => {
    const order: string[] = [];
    const store = new FileEditStore(async (path) => void order.push(`write ${path}`));
    store.edit("a.js", "a1", "a0");
    store.edit("b.js", "b1", "b0");
    await beforeRunStep(store, () => async () => void order.push("motion"))();
    expect(order).toEqual(["write a.js", "write b.js", "motion"]);
    expect(store.snapshot().files).toEqual(new Map());
  });

  it("refuses when something is typed while the motion step runs", async () => {
    const store = new FileEditStore(async () => undefined);
    const step = beforeRunStep(store, () => async () => store.edit("a.js", "late", "a0"));
    await expect(step()).rejects.toThrow(changedWhileSavingMessage);
  });

  it("refuses when another file is edited during the flush, and stops at the first failed save", async () => {
    const { write, calls } = controlledWrite();
    const store = new FileEditStore(write);
    store.edit("a.js", "a1", "a0");
    const flushing = beforeRunStep(store, () => null)();
    await tick();
    store.edit("b.js", "b1", "b0");
    calls[0].done();
    await expect(flushing).rejects.toThrow(changedWhileSavingMessage);

    const failing = new FileEditStore(async (path) => {
      if (path === "a.js") throw new Error("Could not save a.js: refused");
    });
    failing.edit("a.js", "a1", "a0");
    failing.edit("b.js", "b1", "b0");
    const motion = vi.fn();
    await expect(beforeRunStep(failing, () => motion)()).rejects.toThrow("Could not save a.js: refused");
    expect([...failing.snapshot().files.keys()]).toEqual(["a.js", "b.js"]);
    expect(motion).not.toHaveBeenCalled();
  });
});
