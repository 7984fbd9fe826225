// Films saved in a project: saving an encoded film with its facts, listing the saved ones, and the
// agent's Apple movie encoders with their status.
import { escaped, send } from "./endpoint";
import { outside, type OutsideRecord } from "./outside";
import { agentJson } from "./request";
import { readRunEvent } from "./runReaders";
import type { RunEvent } from "./runs";
import { revisionOf, type TakeRevision } from "./motion";

export interface FilmMetadata {
  title: string;
  projection: "flat" | "equirectangular-360";
  stereo: "mono" | "left-right";
  baselineMm?: number;
  horizontalFovDegrees?: number;
}

/** How a saved film is delivered; a member the agent leaves out reads as its plain default. */
export interface FilmDelivery {
  title: string;
  projection: string;
  stereo: string;
  /** True when a native headset video is offered for download. */
  download: boolean;
  video?: string;
}

export interface SavedFilm {
  path: string;
  revision?: TakeRevision;
  delivery: FilmDelivery;
}

export interface FilmSaveAnswer {
  /** The film's manifest. */
  path: string;
  videoRevision?: TakeRevision;
  delivery: FilmDelivery;
  events: RunEvent[];
}

export interface SpatialVideoRequest {
  source: string;
  sourceRevision?: TakeRevision;
  output: string;
  baselineMm?: number;
  horizontalFovDegrees?: number;
  disparityAdjustment?: number;
  profile: "mv-hevc" | "apmp-hevc";
  manifest: string;
}

export interface SpatialVideoAnswer {
  output: string;
  warnings: string[];
  events: RunEvent[];
}

export interface EncoderStatus {
  available: boolean;
  reason?: string;
}

function readDelivery(raw: unknown, path = ""): FilmDelivery {
  const record = outside(raw);
  return {
    title: record.text("title") ?? path,
    projection: record.text("projection") ?? "flat",
    stereo: record.text("stereo") ?? "mono",
    download: record.boolean("download") ?? false,
    video: record.text("video"),
  };
}

const readEvents = (record: OutsideRecord) =>
  record.list("events", (item) => readRunEvent(item) ?? undefined);

function readStatus(raw: unknown): EncoderStatus {
  const record = outside(raw);
  return { available: record.value("available") === true, reason: record.text("reason") };
}

function readSavedFilm(raw: unknown): SavedFilm | undefined {
  const record = outside(raw);
  const path = record.text("path");
  if (path === undefined) return undefined;
  return {
    path,
    revision: revisionOf(record, "revision"),
    delivery: readDelivery(record.value("delivery"), path),
  };
}

const films = (id: string, rest = "") => `/projects/${escaped(id)}/films${rest}`;

export const filmEndpoints = {
  list: async (id: string) => outside(await agentJson(films(id))).list("films", readSavedFilm),
  /** The video travels as it is, with its own type; its facts go in the query. */
  save: async (
    id: string,
    video: Blob,
    metadata: FilmMetadata,
    signal?: AbortSignal,
  ): Promise<FilmSaveAnswer> => {
    const answer = outside(
      await agentJson(films(id, `?metadata=${escaped(JSON.stringify(metadata))}`), {
        method: "POST",
        body: video,
        headers: { "content-type": video.type },
        signal,
      }),
    );
    return {
      path: answer.text("path") ?? "",
      videoRevision: revisionOf(answer, "videoRevision"),
      delivery: readDelivery(answer.value("delivery")),
      events: readEvents(answer),
    };
  },
  spatialStatus: async () => readStatus(await agentJson("/spatial-video/status")),
  projectedStatus: async () => readStatus(await agentJson("/projected-video/status")),
  spatial: async (
    id: string,
    request: SpatialVideoRequest,
    signal?: AbortSignal,
  ): Promise<SpatialVideoAnswer> => {
    const answer = outside(
      await agentJson(`/projects/${escaped(id)}/spatial-video`, { ...send("POST", request), signal }),
    );
    return {
      output: answer.text("output") ?? "",
      warnings: answer.list("warnings", (item) => (typeof item === "string" ? item : undefined)),
      events: readEvents(answer),
    };
  },
};

export const filmKeys = {
  deliveries: (projectId: string) => ["film-deliveries", projectId] as const,
  spatialStatus: () => ["spatial-video-status"] as const,
  projectedStatus: () => ["projected-video-status"] as const,
};
