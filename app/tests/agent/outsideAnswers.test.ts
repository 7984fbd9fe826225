// Every reader of an agent or web-API answer that a pane draws from, fed the same valid record with
// each member missing, null, of each wrong type, and with a `__proto__` member: none throws, none
// lets a value of another type through, and none changes what every object inherits.
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";
import { readArm } from "../../src/agent/arms";
import { readAssetList } from "../../src/agent/assets";
import { readCloudState, withCloudStatus } from "../../src/agent/cloud";
import { readProjectFile, unreadableFileMessage } from "../../src/agent/files";
import { readFileChange, readVersion } from "../../src/agent/history";
import { readProject } from "../../src/agent/projects";
import { readUsdReportHeader } from "../../src/agent/usd";
import { readWorldList } from "../../src/agent/worlds";
import { readModelSuggestion } from "../../src/hosted/webApi";
import { addTitle } from "../../src/runs/assets/AssetsPanel";
import { armLine } from "../../src/runs/compareArms";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});
afterEach(() => {
  expect(Object.prototype).not.toHaveProperty("polluted");
});

type Kind = "text" | "number" | "boolean" | "list" | "record" | "null" | "absent";

function kindOf(value: unknown): Kind {
  if (value === undefined) return "absent";
  if (value === null) return "null";
  if (Array.isArray(value)) return "list";
  switch (typeof value) {
    case "string":
      return "text";
    case "number":
      return "number";
    case "boolean":
      return "boolean";
    default:
      return "record";
  }
}

/** The kinds each member of a reader's result may have; a nested shape for lists of records. */
type Shape = Record<string, Kind[] | { items: Shape } | "texts">;

function expectShape(value: unknown, shape: Shape, where: string): void {
  expect(kindOf(value), where).toBe("record");
  const record = value as Record<string, unknown>;
  for (const [name, allowed] of Object.entries(shape)) {
    const member = record[name];
    if (allowed === "texts") {
      expect(kindOf(member), `${where}.${name}`).toBe("list");
      for (const item of member as unknown[]) expect(kindOf(item), `${where}.${name}[]`).toBe("text");
    } else if (Array.isArray(allowed)) {
      expect(allowed, `${where}.${name} is ${kindOf(member)}`).toContain(kindOf(member));
      if (kindOf(member) === "number") expect(Number.isFinite(member), `${where}.${name}`).toBe(true);
    } else {
      expect(kindOf(member), `${where}.${name}`).toBe("list");
      for (const item of member as unknown[]) expectShape(item, allowed.items, `${where}.${name}[]`);
    }
  }
}

const wrongValues: unknown[] = [null, 7, "seven", true, [], {}, [1, "a", null], { length: 3 }];

/** The valid record with one member changed at a time, and whole values that are no record. */
function hostileVariants(valid: Record<string, unknown>): [string, unknown][] {
  const variants: [string, unknown][] = [
    ["no record: null", null],
    ["no record: a number", 5],
    ["no record: a text", "text"],
    ["no record: a list", [valid]],
    [
      "a __proto__ member",
      JSON.parse(`{"__proto__": {"polluted": true, "sha": "x"}, ${JSON.stringify(valid).slice(1)}`),
    ],
  ];
  for (const name of Object.keys(valid)) {
    const { [name]: _left, ...without } = valid;
    variants.push([`without ${name}`, without]);
    for (const wrong of wrongValues) {
      if (kindOf(wrong) === kindOf(valid[name]) && kindOf(wrong) !== "list") continue;
      variants.push([`${name} = ${JSON.stringify(wrong)}`, { ...valid, [name]: wrong }]);
    }
  }
  return variants;
}

const change = { kind: "added", path: "src/a.ts" };
const changeShape: Shape = { kind: ["text"], path: ["text"] };

interface ReaderCase {
  valid: Record<string, unknown>;
  /** The reader's result for an answer; undefined when it leaves the answer out. */
  read: (raw: unknown) => unknown;
  shape: Shape;
  /** What the pane draws from the result; it must not throw. */
  draw?: (read: never) => unknown;
}

const readers: Record<string, ReaderCase> = {
  "a history version": {
    valid: { sha: "a".repeat(40), message: "Add a door", at: "2026-01-01T00:00:00Z", files: 2, engine: "pi" },
    read: readVersion,
    shape: { sha: ["text"], message: ["text"], at: ["text"], files: ["number"], engine: ["text", "absent"] },
  },
  "a file change": { valid: change, read: readFileChange, shape: changeShape },
  "a comparison arm": {
    valid: {
      id: "arm1",
      label: "Codex",
      engine: "codex",
      state: "completed",
      costUsd: 0.25,
      checks: true,
      changes: [change],
      runId: "r1",
      screenshot: 2,
    },
    read: readArm,
    shape: {
      id: ["text"],
      label: ["text"],
      engine: ["text", "absent"],
      state: ["text", "absent"],
      costUsd: ["number", "absent"],
      checks: ["boolean", "null"],
      changes: { items: changeShape },
      runId: ["text", "absent"],
      screenshot: ["number", "absent"],
    },
    draw: armLine,
  },
  "the worlds list": {
    valid: {
      worlds: [{ name: "beach", prompt: "a beach", own: false, bytes: 1024, collider: true }],
      maxBytes: 1 << 20,
      types: ["spz", "ply"],
    },
    read: readWorldList,
    shape: {
      worlds: {
        items: {
          name: ["text"],
          prompt: ["text", "absent"],
          own: ["boolean"],
          bytes: ["number"],
          collider: ["boolean"],
        },
      },
      maxBytes: ["number"],
      types: "texts",
    },
  },
  "the assets list": {
    valid: {
      assets: [{ path: "public/a.glb", kind: "model", bytes: 10, modified: 5, what: "a chair" }],
      folders: { model: "public/models", image: "public/images", audio: "public/audio" },
    },
    read: readAssetList,
    shape: {
      assets: {
        items: {
          path: ["text"],
          kind: ["text"],
          bytes: ["number"],
          modified: ["number", "text"],
          what: ["text", "absent"],
        },
      },
      folders: ["record", "absent"],
    },
    draw: addTitle,
  },
  "a file's saved text": {
    valid: { path: "src/App.tsx", content: "export {}" },
    read: (raw) => {
      try {
        return readProjectFile(raw, "src/App.tsx");
      } catch (error) {
        // A file without its text is a failure the code pane shows, never an empty editor.
        expect((error as Error).message).toBe(unreadableFileMessage);
        return undefined;
      }
    },
    shape: { path: ["text"], content: ["text"] },
  },
  "a project": {
    valid: {
      id: "p1",
      name: "Room",
      template: "react-xr-developer",
      install: "done",
      cloud: { provider: "quillmoor", state: "running", shared: true, joined: false, hostVersion: "0.20.0" },
    },
    read: readProject,
    shape: {
      id: ["text"],
      name: ["text"],
      template: ["text"],
      install: ["text", "absent"],
      cloud: ["record", "absent"],
    },
  },
  "a cloud record": {
    valid: {
      provider: "e2b",
      state: "paused",
      shared: true,
      joined: true,
      manages: false,
      hostVersion: "0.21.0",
    },
    read: readCloudState,
    shape: {
      provider: ["text", "absent"],
      state: ["text", "absent"],
      shared: ["boolean", "absent"],
      joined: ["boolean", "absent"],
      manages: ["boolean", "absent"],
      hostVersion: ["text", "absent"],
    },
  },
  "the scene preview's report header": {
    valid: { warnings: ["w"], unsupported: ["u"], warningCount: 1, unsupportedCount: 3 },
    read: (raw) => {
      try {
        return readUsdReportHeader(encodeURIComponent(JSON.stringify(raw)));
      } catch (error) {
        // A header that is no record fails the call, with its own message.
        expect((error as Error).message).toBe("The scene preview's report could not be read.");
        return undefined;
      }
    },
    shape: {
      warnings: "texts",
      unsupported: "texts",
      warningCount: ["number"],
      unsupportedCount: ["number"],
    },
  },
  "the leaderboard's suggestion": {
    valid: { scope: "template", model: "model-4-5", finished: 0.8, usd: 0.12 },
    read: (raw) => readModelSuggestion({ suggestion: raw }),
    shape: { scope: ["text"], model: ["text"], finished: ["number"], usd: ["number"] },
    draw: (offer: { usd: number; finished: number }) => [
      offer.usd.toFixed(2),
      Math.round(offer.finished * 100),
    ],
  },
};

describe.each(Object.entries(readers))("reading %s", (_name, reader) => {
  it("reads the valid record whole", () => {
    const read = reader.read(reader.valid);
    expectShape(read, reader.shape, "valid");
  });

  it.each(hostileVariants(reader.valid))("%s", (_variant, raw) => {
    const read = reader.read(raw);
    if (read === undefined) return;
    expectShape(read, reader.shape, "read");
    if (reader.draw) expect(() => reader.draw?.(read as never)).not.toThrow();
  });
});

describe("answers that are lists of texts or records", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each<[string, unknown, string[]]>([
    ["an object in place of the list", { "src/App.tsx": 1 }, []],
    ["a text in place of the list", "src/App.tsx", []],
    [
      "items of other types among the paths",
      ["src/App.tsx", 7, null, { path: "x" }, "index.html"],
      ["src/App.tsx", "index.html"],
    ],
  ])("the file list: %s", async (_name, answer, paths) => {
    stubFetch(() => json(answer));
    expect(await api.projects.files("p1")).toEqual(paths);
  });

  it.each<[string, () => Promise<unknown>, unknown, unknown]>([
    ["versions", () => api.projects.history("p1"), { versions: [] }, []],
    ["a version's changes", () => api.projects.historyChanges("p1", "abc"), [null, change, 3], [change]],
    ["a restore", () => api.projects.restore("p1", "abc"), { changed: "yes" }, { changed: false }],
    ["arms", () => api.projects.arms("p1"), { arms: [] }, []],
    ["an adopted arm", () => api.projects.adoptArm("p1", "a1"), { adopted: "all" }, { adopted: [] }],
    [
      "a file whose content is a number",
      () => api.projects.readFile("p1", "a.ts").catch((e: Error) => e.message),
      { path: "a.ts", content: 42 },
      unreadableFileMessage,
    ],
  ])("%s", async (_name, call, answer, expected) => {
    stubFetch(() => json(answer));
    expect(await call()).toEqual(expected);
  });
});

describe("the cloud menu's record", () => {
  const record = readCloudState({
    provider: "quillmoor",
    shared: true,
    joined: true,
    manages: true,
    hostVersion: "0.20.0",
  })!;

  it.each<[string, unknown]>([
    ["an answer with the state only", { state: "paused" }],
    [
      "an answer whose other members are null",
      { state: "paused", provider: null, shared: null, joined: null },
    ],
  ])("keeps the project's members under %s", (_name, answer) => {
    expect(withCloudStatus(record, readCloudState(answer))).toEqual({ ...record, state: "paused" });
  });

  it("reads every member of a project's cloud record", () => {
    expect(
      readProject({
        id: "p1",
        cloud: { provider: "e2b", state: "gone", joined: true, manages: false, hostVersion: "1" },
      })?.cloud,
    ).toEqual({
      provider: "e2b",
      state: "gone",
      joined: true,
      manages: false,
      hostVersion: "1",
    });
  });
});
