// Motion takes: reads and saves with revisions, repeated requests, stale bases, the superseding
// setting, the bounded history, binding an element, and the `[take]` run.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { elementSignature, openingTagAt } from "../agent/element-signature.ts";
import { ProjectFiles } from "../agent/project-files.ts";
import { HISTORY_LIMIT, revisionOf, takeParts, takeText, TakeStore } from "../agent/takes.ts";
import {
  agentForFile,
  createProject,
  isTerminalState,
  readStream,
  removeTempDirs,
  tempDir,
} from "./helpers.ts";

const agent = agentForFile();
const PATH = "film.motion.json";

const take = (durationFrames = 150) => ({
  version: 1,
  fps: { numerator: 30, denominator: 1 },
  durationFrames,
  tracks: [],
});

let requests = 0;
const save = (id: string, revision: string | undefined, document: unknown, requestId = `req-${++requests}`) =>
  agent.call("POST", `/projects/${id}/authoring/operations`, {
    version: 1,
    actor: "desktop-test",
    requestId,
    path: PATH,
    revision,
    document,
  });

const read = async (id: string) =>
  (await agent.call("GET", `/projects/${id}/authoring/motion?path=${PATH}`)).body;

describe("the take file's text", () => {
  const key = (frame: number) => ({ frame, value: [frame, 0.5, -1], interpolation: "linear" });
  for (const [name, document, lines] of [
    ["an empty take", take(), 6],
    [
      "tracks and shots, a name with a line break and quotes",
      {
        ...take(),
        tracks: [
          { id: "track-1", target: "a", property: "position", keys: [key(0), key(10)] },
          { id: "track-2", target: 'b "one"\ntwo', property: "scale", keys: [] },
        ],
        shots: [{ id: "shot-1", name: "Shot 1", startFrame: 0, endFrame: 150 }],
      },
      12,
    ],
    ["a record without members", {}, 1],
    ["a value that is not a record", [1, 2], 1],
  ] as const) {
    test(`${name}: reads back as written, one line per member and per item`, () => {
      const text = takeText(document);
      assert.deepEqual(JSON.parse(text), JSON.parse(JSON.stringify(document)));
      assert.ok(text.endsWith("\n"));
      assert.equal(text.split("\n").length - 1, lines);
      // The save's answer carries the take's JSON made from the same writing of each item.
      assert.equal(takeParts(document).json.join(""), JSON.stringify(document));
    });
  }
});

describe("motion takes", () => {
  test("a missing take reads without revision; a first save writes the file and announces it", async () => {
    const { id } = await createProject(agent);
    assert.deepEqual(await read(id), {});
    const saved = await save(id, undefined, take());
    assert.equal(saved.status, 200);
    assert.equal(saved.body.revision, saved.body.appliedRevision);
    const onDisk = await readFile(join(agent.projectsDir, id, PATH), "utf8");
    assert.deepEqual(saved.body.event, { type: "fragment_update", filePath: PATH, code: onDisk });
    assert.deepEqual(JSON.parse(onDisk), take());
    assert.equal((await read(id)).revision, saved.body.revision);
  });

  test("a repeated request id gets the first answer and makes no new revision", async () => {
    const { id } = await createProject(agent);
    const first = await save(id, undefined, take(), "same-id");
    const again = await save(id, first.body.revision, take(200), "same-id");
    assert.deepEqual(again.body, first.body);
    assert.deepEqual((await read(id)).document, take());
    const entries = (await agent.call("GET", `/projects/${id}/authoring/history?path=${PATH}`)).body.entries;
    assert.equal(entries.length, 1);
  });

  test("a save on a stale base revision is refused with a text", async () => {
    const { id } = await createProject(agent);
    const first = await save(id, undefined, take());
    const second = await save(id, first.body.revision, take(160));
    // A save over an earlier take answers only the new text.
    assert.deepEqual(Object.keys(second.body.event), ["type", "filePath", "code"]);
    for (const base of [first.body.revision, undefined]) {
      const stale = await save(id, base, take(170));
      assert.equal(stale.status, 409);
      assert.match(stale.body.error, /changed since it was read/);
    }
  });

  test("the setting makes the next save superseded by another write, and only that one", async () => {
    const { id } = await createProject(agent);
    assert.equal((await agent.call("POST", "/control/motion", { supersedeNextSave: true })).status, 204);
    const superseded = await save(id, undefined, take());
    assert.notEqual(superseded.body.revision, superseded.body.appliedRevision);
    assert.equal((await read(id)).revision, superseded.body.revision);
    const next = await save(id, superseded.body.revision, take(151));
    assert.equal(next.body.revision, next.body.appliedRevision);
  });

  test(`the history keeps the last ${HISTORY_LIMIT} saves, newest first`, async () => {
    const { id } = await createProject(agent);
    let revision: string | undefined;
    for (let n = 1; n <= HISTORY_LIMIT + 2; n++)
      revision = (await save(id, revision, take(n), `h-${n}`)).body.revision;
    const entries = (await agent.call("GET", `/projects/${id}/authoring/history?path=${PATH}`)).body.entries;
    assert.equal(entries.length, HISTORY_LIMIT);
    assert.equal(entries[0].requestId, `h-${HISTORY_LIMIT + 2}`);
    assert.equal(entries.at(-1).requestId, "h-3");
    assert.equal(entries[0].actor, "desktop-test");
  });

  test("each history summary counts the tracks of the take it replaced, however that was written", async () => {
    const { id } = await createProject(agent);
    const file = join(agent.projectsDir, id, PATH);
    const withTracks = (count: number) => ({
      ...take(),
      tracks: Array.from({ length: count }, (_, n) => ({ id: `track-${n}`, keys: [] })),
    });
    const steps: [string, (revision: string | undefined) => Promise<string | undefined>, string][] = [
      ["a first save", async () => undefined, "Saved the take with 2 track(s)."],
      [
        "a save over its own",
        async (revision) => revision,
        "Saved the take with 3 track(s).\nBefore: 2 track(s).",
      ],
      [
        "a save over a take written by a run",
        async () => {
          const text = takeText(withTracks(5));
          await writeFile(file, text);
          return revisionOf(text);
        },
        "Saved the take with 3 track(s).\nBefore: 5 track(s).",
      ],
      [
        "a save over a file that is not JSON",
        async () => {
          await writeFile(file, "not json");
          return revisionOf("not json");
        },
        "Saved the take with 1 track(s).",
      ],
      [
        "a save over a take another editor wrote just after a save",
        async (revision) => {
          const setting = await agent.call("POST", "/control/motion", { supersedeNextSave: true });
          assert.equal(setting.status, 204);
          const superseded = await save(id, revision, withTracks(4));
          return superseded.body.revision;
        },
        "Saved the take with 2 track(s).\nBefore: 4 track(s).",
      ],
    ];
    const counts = [2, 3, 3, 1, 2];
    let revision: string | undefined;
    for (const [n, [name, base, summary]] of steps.entries()) {
      revision = await base(revision);
      const saved = await save(id, revision, withTracks(counts[n]));
      assert.equal(saved.status, 200, name);
      revision = saved.body.revision;
      const entries = (await agent.call("GET", `/projects/${id}/authoring/history?path=${PATH}`)).body
        .entries;
      assert.equal(entries[0].summary, summary, name);
    }
  });

  test("a read follows every change of the file, whoever wrote it, and a broken file fails each time", async () => {
    const { id } = await createProject(agent);
    const file = join(agent.projectsDir, id, PATH);
    const saved = await save(id, undefined, take());
    assert.deepEqual(await read(id), { revision: saved.body.revision, document: take() });
    assert.deepEqual(await read(id), { revision: saved.body.revision, document: take() });
    // A run writes the file behind the editor's back.
    const written = takeText(take(90));
    await writeFile(file, written);
    assert.deepEqual(await read(id), { revision: revisionOf(written), document: take(90) });
    await writeFile(file, "not json");
    for (let attempt = 0; attempt < 2; attempt++) {
      const broken = await agent.call("GET", `/projects/${id}/authoring/motion?path=${PATH}`);
      assert.equal(broken.status, 400);
    }
  });

  test("paths outside the project and bad bodies are refused", async () => {
    const { id } = await createProject(agent);
    const outside = await agent.call("POST", `/projects/${id}/authoring/operations`, {
      version: 1,
      actor: "a",
      requestId: "r",
      path: "../escape.motion.json",
      document: take(),
    });
    assert.equal(outside.status, 400);
    assert.equal((await save(id, undefined, "not a take")).status, 400);
  });
});

describe("the save answers a take store remembers", () => {
  after(removeTempDirs);
  test("are JSON in the answer's order, and the read after a save answers as a fresh read would", async () => {
    const root = await tempDir();
    // Text the answer escapes twice (in the take, and in the file's text), some of it beyond ASCII.
    const note = 'a "b"\\c\n\u2028 é 🎬';
    const document = {
      ...take(),
      [note]: 1,
      tracks: [{ id: "t", note, keys: [{ frame: 0.5 }] }, { id: "u" }],
    };
    const store = new TakeStore(new ProjectFiles());
    const answer = String(await store.saveJson(root, { actor: "a", requestId: "r", path: PATH, document }));
    const code = await readFile(join(root, PATH), "utf8");
    const revision = revisionOf(code);
    const event = { type: "fragment_update", filePath: PATH, code };
    assert.equal(answer, JSON.stringify({ revision, appliedRevision: revision, document, event }));
    const fresh = new TakeStore(new ProjectFiles());
    assert.equal(String(await store.readJson(root, PATH)), String(await fresh.readJson(root, PATH)));
  });

  const track = (count: number) => ({
    id: "t",
    keys: Array.from({ length: count }, (_, frame) => ({ frame })),
  });
  const request = (requestId: string, revision: string | undefined, keys: number) => ({
    actor: "desktop-test",
    requestId,
    path: PATH,
    revision,
    document: { ...take(), tracks: [track(keys)] },
  });

  test("fit the bytes allowed, dropping the oldest, and always the newest", async () => {
    const root = await tempDir();
    // Room for two answers of a 40-key take, not three; the 400-key take's answer alone is more.
    const one = JSON.stringify(request("x", undefined, 40)).length * 2;
    const store = new TakeStore(new ProjectFiles(), one * 2.5);
    const save = async (...args: Parameters<typeof request>) =>
      String(await store.saveJson(root, request(...args)));
    const first = await save("a", undefined, 40);
    const second = await save("b", JSON.parse(first).revision, 40);
    assert.equal(await save("a", undefined, 40), first);
    const third = await save("c", JSON.parse(second).revision, 40);
    for (const [id, answer] of [
      ["b", second],
      ["c", third],
    ])
      assert.equal(await save(id, undefined, 40), answer);
    // "a" was dropped: its request is a new save on a base that is no longer the take's.
    await assert.rejects(save("a", undefined, 40), /changed since it was read/);
    const large = await save("d", JSON.parse(third).revision, 400);
    assert.equal(await save("d", undefined, 400), large);
    await assert.rejects(save("c", undefined, 40), /changed since it was read/);
  });

  // The file is written again by someone else after the editor read it: the same bytes (a
  // multi-byte note among them) are no change; other bytes are.
  for (const [name, rewrite, refused] of [
    ["the same bytes again", (text: string) => text, false],
    ["a character changed", (text: string) => text.replace("é", "e"), true],
    ["a byte added", (text: string) => `${text}\n`, true],
  ] as const) {
    test(`a save over a take rewritten meanwhile with ${name} is ${refused ? "refused" : "written"}`, async () => {
      const root = await tempDir();
      const document = { ...take(), tracks: [{ id: "t", note: "é ✓", keys: [{ frame: 0 }] }] };
      const file = join(root, PATH);
      await writeFile(file, takeText(document));
      const written = await readFile(file, "utf8");
      await writeFile(file, rewrite(written));
      const saving = new TakeStore(new ProjectFiles()).saveJson(root, request("b", revisionOf(written), 2));
      if (refused) await assert.rejects(saving, /changed since it was read/);
      else assert.equal(JSON.parse(String(await saving)).document.tracks[0].keys.length, 2);
    });
  }
});

describe("binding an element", () => {
  const APP = `export function App() {\n  return (\n    <group>\n      <mesh name="Box" position={[0, 1, 0]}>\n        <boxGeometry />\n      </mesh>\n    </group>\n  );\n}\n`;

  test("writes an identity of its own on the element and refuses one that no longer matches", async () => {
    const { id } = await createProject(agent);
    const file = join(agent.projectsDir, id, "App.jsx");
    await writeFile(file, APP);
    const source = "App.jsx:4:7-6:13";
    const signature = elementSignature(openingTagAt(APP, 4, 7)!.text);
    const bound = await agent.call("POST", `/projects/${id}/authoring/bind`, { source, signature });
    assert.equal(bound.status, 200, JSON.stringify(bound.body));
    assert.match(bound.body.id, /^motion-[0-9a-f]{8}$/);
    const code = await readFile(file, "utf8");
    assert.ok(code.includes(`<mesh motionId="${bound.body.id}" name="Box"`));
    assert.deepEqual(bound.body.event, { type: "fragment_update", filePath: "App.jsx", code, before: APP });
    const again = await agent.call("POST", `/projects/${id}/authoring/bind`, { source, signature });
    assert.equal(again.status, 409);
    assert.match(again.body.error, /changed since it was picked/);
  });
});

describe("[take] run", () => {
  test("lengthens the take mid-run, which is a new revision", async () => {
    const { id } = await createProject(agent);
    const first = await save(id, undefined, take());
    const started = await agent.call("POST", "/runs", {
      prompt: "Longer please [take]",
      projectId: id,
      engine: "pi",
    });
    assert.equal(started.status, 200);
    const { messages } = await readStream(agent, started.body.runId, -1, isTerminalState);
    const update = messages.find((message) => message.event === "fragment_update");
    assert.equal(update?.data.event.filePath, PATH);
    const after = await read(id);
    assert.equal(after.document.durationFrames, 180);
    assert.notEqual(after.revision, first.body.revision);
  });
});
