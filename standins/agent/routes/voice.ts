// Speech to text and text to speech as the agent offers them to the page, with test controls
// under /control/voice. No body is logged and no audio is kept.
import type { ServerResponse } from "node:http";
import { badRequest, handled, HttpError, optionalInteger, sendJson, type Router } from "../../lib/http.ts";
import { decodeTake, silenceLevel, speechWav } from "../voice/audio.ts";
import { checkCredentials, type CredentialCheck, type CredentialKind } from "../voice/credentials.ts";
import { voicesFor } from "../voice/voices.ts";

/** How a call fails on purpose: a 502 whose body is not JSON, or an error text. */
type Failure = "non-json" | { status: number; error: string } | null;

interface Transcription {
  fields: string[];
  fileName: string | null;
  type: string | null;
  bytes: number;
  seconds: number;
  level: number;
  credential: CredentialKind;
  language: string | null;
  text: string;
}

interface Speech {
  text: string;
  voice: string | null;
  credential: CredentialKind;
  aborted: boolean;
}

interface VoiceDesk extends CredentialCheck {
  transcripts: string[];
  transcribeFailure: Failure;
  speakFailure: Failure;
  transcribeDelayMs: number;
  speakDelayMs: number;
  transcriptions: Transcription[];
  speeches: Speech[];
}

function failureOf(value: unknown, name: string): Failure {
  if (value === null || value === "non-json") return value;
  const failure = value as { status?: unknown; error?: unknown };
  if (typeof failure === "object" && typeof failure.error === "string") {
    const status = typeof failure.status === "number" ? failure.status : 502;
    if (status < 400 || status > 599) throw badRequest(`${name}.status must be an error status`);
    return { status, error: failure.error };
  }
  throw badRequest(`${name} must be null, "non-json" or {status?, error}`);
}

function failWith(res: ServerResponse, failure: Exclude<Failure, null>): typeof handled {
  if (failure === "non-json") {
    res.writeHead(502, { "content-type": "text/html" });
    res.end("<html><body>Bad gateway</body></html>");
  } else {
    sendJson(res, failure.status, { error: failure.error });
  }
  return handled;
}

/** Waits until `ms` after `since` (the answer takes that long in all), or until the caller leaves. */
const waitUnlessGone = (ms: number, since: number, res: ServerResponse) =>
  new Promise<void>((resolve) => {
    ms -= performance.now() - since;
    if (ms <= 0) return resolve();
    const timer = setTimeout(resolve, ms);
    res.once("close", () => {
      clearTimeout(timer);
      resolve();
    });
  });

export function voiceRoutes(router: Router, options: { hostedUrl: string | undefined }): void {
  const desk: VoiceDesk = {
    elevenLabsKey: null,
    hostedUrl: options.hostedUrl,
    transcripts: [],
    transcribeFailure: null,
    speakFailure: null,
    transcribeDelayMs: 0,
    speakDelayMs: 0,
    transcriptions: [],
    speeches: [],
  };

  router.post("/voice/transcribe", async ({ req, res, bytes }) => {
    const since = performance.now();
    const request = new Request("http://127.0.0.1/voice/transcribe", {
      method: "POST",
      headers: { "content-type": req.headers["content-type"] ?? "" },
      body: new Uint8Array(await bytes()),
    });
    const form = await request.formData().catch(() => {
      throw badRequest("The body must be a multipart form.");
    });
    const credential = await checkCredentials(
      { key: form.get("key"), accessToken: form.get("accessToken") },
      desk,
    );
    const audio = form.get("audio");
    if (!(audio instanceof File)) throw badRequest("audio must be a file");
    const data = new Uint8Array(await audio.arrayBuffer());
    const decoded = await decodeTake(data).catch(() => {
      throw badRequest("The recording could not be decoded.");
    });
    await waitUnlessGone(desk.transcribeDelayMs, since, res);
    const language = form.get("language");
    const text = decoded.level < silenceLevel ? "" : (desk.transcripts.shift() ?? "");
    desk.transcriptions.push({
      fields: [...form.keys()],
      fileName: audio.name,
      type: audio.type || null,
      bytes: data.length,
      seconds: decoded.seconds,
      level: decoded.level,
      credential,
      language: typeof language === "string" ? language : null,
      text,
    });
    if (desk.transcribeFailure) return failWith(res, desk.transcribeFailure);
    return { text };
  });

  router.post("/voice/speak", async ({ res, json }) => {
    const since = performance.now();
    const body = await json();
    const credential = await checkCredentials(body, desk);
    if (typeof body.text !== "string" || body.text.trim() === "") throw badRequest("text must be a text");
    const speech: Speech = {
      text: body.text,
      voice: typeof body.voice === "string" ? body.voice : null,
      credential,
      aborted: false,
    };
    desk.speeches.push(speech);
    res.once("close", () => {
      if (!res.writableFinished) speech.aborted = true;
    });
    await waitUnlessGone(desk.speakDelayMs, since, res);
    if (speech.aborted) return handled;
    if (desk.speakFailure) return failWith(res, desk.speakFailure);
    const wav = speechWav(speech.text);
    res.writeHead(200, { "content-type": "audio/wav", "content-length": wav.length });
    res.end(wav);
    return handled;
  });

  router.post("/voice/voices", async ({ json }) => ({
    voices: voicesFor(await checkCredentials(await json(), desk)),
  }));

  router.post("/control/voice", async ({ json }) => {
    const body = await json();
    if (body.elevenLabsKey !== undefined) {
      if (body.elevenLabsKey !== null && typeof body.elevenLabsKey !== "string")
        throw badRequest("elevenLabsKey must be a text or null");
      desk.elevenLabsKey = body.elevenLabsKey;
    }
    if (body.transcripts !== undefined) {
      if (!Array.isArray(body.transcripts) || !body.transcripts.every((entry) => typeof entry === "string"))
        throw badRequest("transcripts must be a list of texts");
      desk.transcripts = [...body.transcripts];
    }
    if (body.transcribeFailure !== undefined)
      desk.transcribeFailure = failureOf(body.transcribeFailure, "transcribeFailure");
    if (body.speakFailure !== undefined) desk.speakFailure = failureOf(body.speakFailure, "speakFailure");
    for (const name of ["transcribeDelayMs", "speakDelayMs"] as const) {
      const ms = optionalInteger(body[name], name);
      if (ms === undefined) continue;
      if (ms < 0 || ms > 60_000) throw new HttpError(400, `${name} must be from 0 to 60000`);
      desk[name] = ms;
    }
    if (body.clear === true) {
      desk.transcriptions.length = 0;
      desk.speeches.length = 0;
    }
  });
  router.get("/control/voice", () => ({ transcriptions: desk.transcriptions, speeches: desk.speeches }));
}
