import { beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { blobText, expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";
import {
  isTakeAtRevision,
  leadingRevision,
  motionKeys,
  readTakeHistory,
  readTakeSnapshot,
  sameBytes,
  takeApplyBody,
  type TakeJson,
  type TakeRevision,
} from "../../src/agent/motion";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});

type Call = () => Promise<unknown>;
const take = { version: 1, fps: { numerator: 30, denominator: 1 }, durationFrames: 10, tracks: [] };
/** A take's text as the editor hands it over: whole, and as the bytes of the body in pieces. */
function asWritten(text: string): TakeJson {
  const bytes = new TextEncoder().encode(text);
  const pieces = [];
  for (let at = 0; at < bytes.length; at += 5) pieces.push(bytes.slice(at, at + 5));
  return { text, pieces };
}

describe("motion requests", () => {
  it.each<[string, Call, string, unknown]>([
    [
      "read",
      () => api.motion.read("p 1", "a b.motion.json"),
      "GET /projects/p%201/authoring/motion?path=a%20b.motion.json",
      undefined,
    ],
    [
      "save",
      () => api.motion.save("p1", "t.motion.json", "r1", take),
      "PUT /projects/p1/authoring/motion",
      { path: "t.motion.json", revision: "r1", document: take },
    ],
    [
      "bind",
      () => api.motion.bind("p1", "App.jsx:1:1-1:9", "sig"),
      "POST /projects/p1/authoring/bind",
      { source: "App.jsx:1:1-1:9", signature: "sig" },
    ],
    [
      "history",
      () => api.motion.history("p1", "t.motion.json"),
      "GET /projects/p1/authoring/history?path=t.motion.json",
      undefined,
    ],
    [
      "export",
      () => api.motion.export("p1", { format: "otio" }, "t.motion.json", "r2"),
      "POST /projects/p1/authoring/export",
      { format: "otio", path: "t.motion.json", revision: "r2" },
    ],
    [
      "start a headset session",
      () => api.motion.startHeadset("p1", "t.motion.json"),
      "POST /projects/p1/authoring/headset",
      { path: "t.motion.json" },
    ],
    [
      "push to the headset",
      () => api.motion.syncHeadset("p1", "s 1", { frame: 3 }),
      "PUT /projects/p1/authoring/headset/s%201",
      { frame: 3 },
    ],
    [
      "stop the headset session",
      () => api.motion.stopHeadset("p1", "s1"),
      "DELETE /projects/p1/authoring/headset/s1",
      undefined,
    ],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    expectRequest(calls, request, body);
  });

  it("reads a headset session with its expiry, and a push answer without a list as no intents", async () => {
    stubFetch(() =>
      json({ id: "s1", url: "http://127.0.0.1:9/h/s1", expiresAt: "2026-01-01T10:00:00Z", x: 1 }),
    );
    expect(await api.motion.startHeadset("p1", "t")).toEqual({
      id: "s1",
      url: "http://127.0.0.1:9/h/s1",
      expiresAt: "2026-01-01T10:00:00Z",
    });
    stubFetch(() => json({ intents: "seek" }));
    expect(await api.motion.syncHeadset("p1", "s1", {})).toEqual([]);
    stubFetch(() => json({ intents: [{ action: "seek" }, 4, null, ["x"]] }));
    expect(await api.motion.syncHeadset("p1", "s1", {})).toEqual([{ action: "seek" }]);
  });

  it("answers an unchanged take read with the snapshot it was given, and parses a changed one", async () => {
    let answer: unknown = { revision: "r1", document: take };
    stubFetch(() => json(answer));
    const first = await api.motion.read("p1", "t.motion.json");
    expect(first).toEqual({ revision: "r1", document: take });
    expect(await api.motion.read("p1", "t.motion.json", first)).toBe(first);
    // A snapshot from elsewhere (a save's answer) has no text to compare with.
    const saved = { revision: "r1", document: take };
    expect(await api.motion.read("p1", "t.motion.json", saved)).not.toBe(saved);
    answer = { revision: "r2", document: { ...take, durationFrames: 11 } };
    const changed = await api.motion.read("p1", "t.motion.json", first);
    expect(changed).toEqual(answer);
    expect(await api.motion.read("p1", "t.motion.json", changed)).toBe(changed);
    stubFetch(() => json({ error: "Project not found." }, { status: 404 }));
    await expect(api.motion.read("p1", "t.motion.json", changed)).rejects.toThrow("Project not found.");
  });

  describe("the first read after a save", () => {
    const sent = { ...take, durationFrames: 12, tracks: [{ id: "track-1", keys: [{ frame: 0.5 }] }] };
    const sentText = JSON.stringify(sent);
    const other = { ...sent, durationFrames: 13 };
    const raw = (text: string) => new Response(text, { headers: { "content-type": "application/json" } });

    async function saveThenRead(answerText: string) {
      stubFetch(() => json({ revision: "r2", appliedRevision: "r2" }));
      const request = { version: 1 as const, actor: "desktop-a", requestId: "q", path: "t.motion.json" };
      const answer = await api.motion.apply(
        "p1",
        { ...request, revision: "r1", document: sent },
        asWritten(sentText),
      );
      // The editor keeps the object it sent as the saved snapshot's document.
      const saved = { ...answer, document: sent };
      stubFetch(() => raw(answerText));
      return { saved, read: await api.motion.read("p1", "t.motion.json", saved) };
    }

    it("answers the save's own snapshot when the take is as it was sent, and then its text", async () => {
      const { saved, read } = await saveThenRead(`{"revision":"r2","document":${sentText}}`);
      expect(read).toBe(saved);
      expect(await api.motion.read("p1", "t.motion.json", read)).toBe(saved);
    });

    it("keeps the sent document under a newer revision", async () => {
      const { read } = await saveThenRead(`{"document":${sentText},"revision":"r3"}`);
      expect(read).toEqual({ revision: "r3", document: sent });
      expect(read.document).toBe(sent);
    });

    it.each<[string, string, unknown]>([
      [
        "another take",
        JSON.stringify({ revision: "r3", document: other }),
        { revision: "r3", document: other },
      ],
      [
        "the take written out another way",
        JSON.stringify({ revision: "r2", document: sent }, null, 1),
        { revision: "r2", document: sent },
      ],
      [
        "the sent take under another member",
        `{"revision":"r3","document":${JSON.stringify(other)},"before":${sentText}}`,
        { revision: "r3", document: other },
      ],
      ["the sent take beside a missing take", `{"document":null,"before":${sentText}}`, {}],
      [
        "the sent take followed by a later document",
        `{"revision":"r3","document":${sentText},"document":${JSON.stringify(other)}}`,
        { revision: "r3", document: other },
      ],
    ])("parses the whole answer for %s", async (_case, answerText, expected) => {
      const { saved, read } = await saveThenRead(answerText);
      expect(read).not.toBe(saved);
      expect(read).toEqual(expected);
    });
  });

  describe("a read that answers an unchanged revision", () => {
    const request = { version: 1 as const, actor: "desktop-a", requestId: "q", path: "t.motion.json" };
    const sentText = JSON.stringify(take);
    // The answer's start, and then a rest that only a look past the revision would notice.
    const cutAfterStart = (start: string) => new Response(`${start}{"note":"${"x".repeat(600)}`);
    const saveAnswering = async (answer: unknown) => {
      stubFetch(() => json(answer));
      return api.motion.apply("p1", { ...request, revision: "r1", document: take }, asWritten(sentText));
    };

    it("answers the snapshot it was given from the revision alone", async () => {
      stubFetch(() => json({ revision: "r1", document: take }));
      const read = await api.motion.read("p1", "t.motion.json");
      const saved = await saveAnswering({ revision: "r2", appliedRevision: "r2", document: take });
      for (const [previous, revision] of [
        [read, "r1"],
        [saved, "r2"],
      ] as const) {
        stubFetch(() => cutAfterStart(`{"revision":"${revision}","document":`));
        expect(await api.motion.read("p1", "t.motion.json", previous)).toBe(previous);
      }
    });

    it("reads no further than the opening of an unchanged answer into the page, and all of a changed one", async () => {
      stubFetch(() => json({ revision: "r1", document: take }));
      const read = await api.motion.read("p1", "t.motion.json");
      const answering = (revision: string) =>
        stubFetch(() => json({ revision, document: { ...take, name: "x".repeat(600) }, note: "rest" }));
      // The answer's bytes the page takes in from the body the browser gathered.
      const taken: number[] = [];
      // The blob type answers make, which need not be the page's global one here.
      const answerBlob = Object.getPrototypeOf(await new Response("").blob()) as Blob;
      const arrayBuffer = answerBlob.arrayBuffer;
      const spy = vi.spyOn(answerBlob, "arrayBuffer").mockImplementation(function (this: Blob) {
        taken.push(this.size);
        return arrayBuffer.call(this);
      });
      try {
        answering("r1");
        expect(await api.motion.read("p1", "t.motion.json", read)).toBe(read);
        expect(Math.max(...taken)).toBeLessThanOrEqual(512);
        taken.length = 0;
        answering("r2");
        expect(await api.motion.read("p1", "t.motion.json", read)).toMatchObject({ revision: "r2" });
        expect(Math.max(...taken)).toBeGreaterThan(600);
      } finally {
        spy.mockRestore();
      }
    });

    it("compares the answer with the snapshot held when it arrives, a save's answered meanwhile", async () => {
      stubFetch(() => json({ revision: "r1", document: take }));
      let held = await api.motion.read("p1", "t.motion.json");
      const saved = await saveAnswering({ revision: "r2", appliedRevision: "r2", document: take });
      // The save's answer lands while the read is out, and the read answers the saved revision.
      stubFetch(() => {
        held = saved;
        return cutAfterStart(`{"revision":"r2","document":`);
      });
      expect(await api.motion.read("p1", "t.motion.json", () => held)).toBe(saved);
    });

    it.each([
      ["another take", { ...take, durationFrames: 20 }],
      ["the take as this save sent it", take],
    ])("reads the take after a save that another editor overtook, when it is %s", async (_case, document) => {
      // The answer names the other editor's revision beside the take this save sent.
      const superseded = await saveAnswering({ revision: "r3", appliedRevision: "r2", document: take });
      expect(isTakeAtRevision(superseded)).toBe(false);
      const latest = { revision: "r3", document };
      stubFetch(() => json(latest));
      const read = await api.motion.read("p1", "t.motion.json", superseded);
      expect(read).not.toBe(superseded);
      expect(read).toEqual(latest);
      expect(isTakeAtRevision(read)).toBe(true);
    });

    it.each<[string, string, TakeRevision | undefined]>([
      ["a text revision first", `{"revision":"r1","document":{}}`, "r1"],
      ["a number revision with spaces", ` {\n "revision" : 7 , "document":{}}`, 7],
      ["an escaped quote", `{"revision":"a\\"b","document":{}}`, 'a"b'],
      ["the only member", `{"revision":"r1"}`, "r1"],
      ["a revision after the document", `{"document":{},"revision":"r1"}`, undefined],
      ["a revision cut short", `{"revision":"r1`, undefined],
      ["a bad escape", `{"revision":"\\x","document":{}}`, undefined],
      ["no revision", `{"revision":null,"document":{}}`, undefined],
      ["a revision too large for a number", `{"revision":1e999,"document":{}}`, undefined],
      ["an empty answer", `{}`, undefined],
    ])("reads the leading revision of %s", (_case, start, revision) => {
      expect(leadingRevision(new TextEncoder().encode(start))).toBe(revision);
    });
  });

  describe("a save's answer", () => {
    const sent = { ...take, durationFrames: 12, tracks: [{ id: "track-1", keys: [{ frame: 0.5 }] }] };
    const sentText = JSON.stringify(sent);
    const other = { ...sent, durationFrames: 13 };
    const event = { type: "fragment_update", filePath: "t.motion.json", code: `${sentText}\n` };
    const raw = (text: string, status = 200) =>
      new Response(status === 204 ? null : text, { status, headers: { "content-type": "application/json" } });
    const request = { version: 1 as const, actor: "desktop-a", requestId: "q", path: "t.motion.json" };

    it.each<[string, string, number, unknown, boolean]>([
      [
        "the take as it was sent",
        `{"revision":"r2","appliedRevision":"r2","document":${sentText},"event":${JSON.stringify(event)}}`,
        200,
        { revision: "r2", appliedRevision: "r2", document: sent, event: { ...event, binary: undefined } },
        true,
      ],
      [
        "the take as it was sent, then its event with spaces around",
        `{"revision":"r2","appliedRevision":"r2","document":${sentText} ,\n "event" : ${JSON.stringify(event)} }\n`,
        200,
        { revision: "r2", appliedRevision: "r2", document: sent, event: { ...event, binary: undefined } },
        true,
      ],
      [
        "the take as it was sent, then two members",
        `{"revision":"r2","document":${sentText},"event":${JSON.stringify(event)},"appliedRevision":"r2"}`,
        200,
        { revision: "r2", appliedRevision: "r2", document: sent, event: { ...event, binary: undefined } },
        true,
      ],
      [
        "the take as it was sent, after text written in several bytes a character",
        `{"revision":"r2","appliedRevision":"r2","note":"é ✓","document":${sentText},"event":${JSON.stringify(event)}}`,
        200,
        { revision: "r2", appliedRevision: "r2", document: sent, event: { ...event, binary: undefined } },
        true,
      ],
      [
        "another take",
        JSON.stringify({ revision: "r3", appliedRevision: "r2", document: other }),
        200,
        { revision: "r3", appliedRevision: "r2", document: other },
        false,
      ],
      [
        "the sent take under another member",
        `{"revision":"r2","appliedRevision":"r2","document":${JSON.stringify(other)},"before":${sentText}}`,
        200,
        { revision: "r2", appliedRevision: "r2", document: other },
        false,
      ],
      [
        "the sent take followed by a later document",
        `{"revision":"r2","document":${sentText},"document":${JSON.stringify(other)}}`,
        200,
        { revision: "r2", document: other },
        false,
      ],
      [
        "no take",
        `{"revision":"r2","appliedRevision":"r2"}`,
        200,
        { revision: "r2", appliedRevision: "r2" },
        false,
      ],
      ["no answer", "", 204, {}, false],
    ])("holding %s", async (_case, answerText, status, expected, keepsSent) => {
      stubFetch(() => raw(answerText, status));
      const answer = await api.motion.apply(
        "p1",
        { ...request, revision: "r1", document: sent },
        asWritten(sentText),
      );
      expect(answer).toEqual(expected);
      expect(answer.document === sent).toBe(keepsSent);
    });

    it("fails with the agent's message", async () => {
      stubFetch(() => json({ error: "The take changed since it was read." }, { status: 409 }));
      await expect(
        api.motion.apply("p1", { ...request, revision: "r1", document: sent }, asWritten(sentText)),
      ).rejects.toThrow("The take changed since it was read.");
    });
  });

  it.each([
    ["a first save", undefined],
    ["a save on a revision", "r1"],
  ])("writes %s with the take's own text as JSON would, members in order", async (_case, revision) => {
    const request = {
      version: 1 as const,
      actor: "desktop-a",
      requestId: "q",
      path: "t.motion.json",
      revision,
    };
    const document = { ...take, tracks: [{ id: "track-1", note: 'say "hi"\n' }] };
    const text = JSON.stringify({ ...request, document });
    const body = (written?: TakeJson) => blobText(new Blob(takeApplyBody({ ...request, document }, written)));
    expect(await body(asWritten(JSON.stringify(document)))).toBe(text);
    expect(await body()).toBe(text);
  });

  it.each([
    ["with the take's text", JSON.stringify(take)],
    ["without it", undefined],
  ])("sends a save %s as a JSON blob", async (_case, documentText) => {
    const calls = stubFetch(() => json({}));
    const request = { version: 1 as const, actor: "desktop-a", requestId: "q", path: "t.motion.json" };
    await api.motion.apply(
      "p1",
      { ...request, document: take },
      documentText === undefined ? undefined : asWritten(documentText),
    );
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].url).toBe("http://127.0.0.1:6100/projects/p1/authoring/operations");
    expect(calls[0].headers.get("content-type")).toBe("application/json");
    expect(calls[0].init.body).toBeInstanceOf(Blob);
    expect(await blobText(calls[0].init.body as Blob)).toBe(JSON.stringify({ ...request, document: take }));
  });

  it("names both query keys beside the resource", () => {
    expect(motionKeys.document("p1", "t")).toEqual(["motion-document", "p1", "t"]);
    expect(motionKeys.history("p1", "t")).toEqual(["motion-history", "p1", "t"]);
  });
});

describe("comparing read answers", () => {
  const bytes = (text: string) => new TextEncoder().encode(text);
  // Nine bytes: two whole words and one more, so both the word and the byte steps are reached.
  const answer = "abcdefghi";
  const within = (text: string, offset: number) =>
    bytes(`${"x".repeat(offset)}${text}`).subarray(offset, offset + text.length);

  it.each<[string, Uint8Array | undefined, boolean]>([
    ["the same bytes", bytes(answer), true],
    ["the same bytes at an odd offset", within(answer, 1), true],
    ["the same bytes at a word offset", within(answer, 4), true],
    ["a change in the first word", bytes("Abcdefghi"), false],
    ["a change in the second word", bytes("abcdeFghi"), false],
    ["a change in the last byte", bytes("abcdefghI"), false],
    ["a change in the last byte at an odd offset", within("abcdefghI", 3), false],
    ["one byte more", bytes(`${answer}j`), false],
    ["one byte less", bytes("abcdefgh"), false],
    ["no earlier answer", undefined, false],
  ])("%s", (_case, earlier, same) => {
    expect(sameBytes(earlier, bytes(answer))).toBe(same);
  });

  it("tells empty answers equal", () => {
    expect(sameBytes(new Uint8Array(0), new Uint8Array(0))).toBe(true);
  });
});

describe("reading motion answers", () => {
  it("reads a save's answer member by member, dropping members of the wrong type", () => {
    const event = { type: "fragment_update", filePath: "t.motion.json", code: "{}", before: null };
    expect(readTakeSnapshot({ revision: 3, appliedRevision: "3", document: take, event })).toEqual({
      revision: 3,
      appliedRevision: "3",
      document: take,
      event: {
        type: "fragment_update",
        filePath: "t.motion.json",
        code: "{}",
        before: null,
        binary: undefined,
      },
    });
    expect(
      readTakeSnapshot({ revision: Infinity, appliedRevision: {}, document: null, event: { type: 7 } }),
    ).toEqual({});
    expect(readTakeSnapshot("not a record")).toEqual({});
  });

  it("keeps history entries that name an actor", () => {
    expect(
      readTakeHistory({
        entries: [
          { actor: "desktop-1", requestId: "q", revision: "r", summary: "a\\nb" },
          { summary: "x" },
          5,
        ],
      }),
    ).toEqual([{ actor: "desktop-1", at: undefined, summary: "a\\nb", requestId: "q", revision: "r" }]);
    expect(readTakeHistory({ entries: "none" })).toEqual([]);
  });
});
