// What the publish popover says and sends, kept apart from the view so each rule is tested alone.
import type { PublishRequest, PublishResult } from "../../agent/publishing";
import type { FilmDelivery, SavedFilm } from "../../agent/films";
import { MB } from "../../ui/sizeText";

export interface PublishForm {
  title: string;
  description: string;
  visibility: "public" | "private";
  forkable: boolean;
  includeBuild: boolean;
  /** The chosen film's path; empty for the interactive project. */
  film: string;
}

export function initialForm(project: { name: string; published?: { visibility: string } }): PublishForm {
  return {
    title: project.name,
    description: "",
    visibility: project.published?.visibility === "private" ? "private" : "public",
    forkable: true,
    includeBuild: true,
    film: "",
  };
}

/** "2D" for flat mono, "3D" for flat stereo, "360°" for an equirectangular film, "180°" for anything else. */
export function filmKind(delivery: Pick<FilmDelivery, "projection" | "stereo">): string {
  if (delivery.projection === "flat") return delivery.stereo === "mono" ? "2D" : "3D";
  return delivery.projection === "equirectangular-360" ? "360°" : "180°";
}

/** The name of the folder that holds the film. */
function folderOf(path: string): string {
  const parts = path.split("/");
  return parts.length > 1 ? parts[parts.length - 2] : "";
}

export function filmLabel(film: SavedFilm): string {
  return `Rendered film: ${film.delivery.title} · ${filmKind(film.delivery)} · ${folderOf(film.path).slice(0, 8)}`;
}

export const staleFilmMessage = "Refresh the film list before publishing.";
export const noTokenMessage = "Sign in to your Quillmoor account in Settings first.";

/**
 * The request body, in the order the agent documents. The headset app is asked for only for the
 * interactive project of a native engine when a build exists and the box is on. Throws when the
 * chosen film is no longer listed.
 */
export function publishBody(
  form: PublishForm,
  context: { accessToken: string; native: boolean; films: readonly SavedFilm[]; builtApp: boolean },
): PublishRequest {
  const film = form.film ? context.films.find((candidate) => candidate.path === form.film) : undefined;
  if (form.film && !film) throw new Error(staleFilmMessage);
  return {
    accessToken: context.accessToken,
    title: form.title,
    description: form.description,
    visibility: form.visibility,
    forkable: form.forkable,
    includeBuild: !film && context.native && form.includeBuild && context.builtApp,
    ...(film ? { film: film.path, filmRevision: film.revision } : {}),
  };
}

/** Megabytes with one decimal, as the result states the upload. */
export function publishedSizeText(result: Pick<PublishResult, "files" | "bytes">): string {
  return `${result.files} files, ${(result.bytes / MB).toFixed(1)} MB.`;
}

export const wholeMegabytes = (bytes: number) => Math.round(bytes / MB);

/** The link to share: the address, with the key of a private app. */
export function publishedLink(result: Pick<PublishResult, "url" | "key">): string {
  return result.key ? `${result.url}?k=${result.key}` : result.url;
}

export function buildResultText(build: NonNullable<PublishResult["build"]>): string {
  if (build.problem !== undefined || build.bytes === undefined)
    return `The headset app was not added: ${build.problem ?? ""}`;
  return `The page offers the headset app as a download (${wholeMegabytes(build.bytes)} MB). Add the app's store pages under Settings → Published apps.`;
}

export function buildOfferText(app: { bytes: number; builtAt: string } | undefined, locale?: string): string {
  if (!app)
    return "To offer the headset app as a download, choose Build for headset first, then publish again.";
  const built = new Date(app.builtAt).toLocaleString(locale);
  return `Offer the headset app as a download (${wholeMegabytes(app.bytes)} MB, built ${built}). It is the Android app from Build for headset: a test build, not a store release.`;
}

export function introText(native: boolean, forkable: boolean): string {
  if (native)
    return `A native project runs on the device, not in a browser. Its address shows a picture of it from its check${
      forkable ? ", and people can continue from its source in their own Quillmoor" : ""
    }. The name can be changed later under Settings → Published apps.`;
  return `The app gets an address of its own, with a name you can change later under Settings → Published apps. People can open it in a browser or a headset${
    forkable ? " and continue from it in their own Quillmoor" : ""
  }.`;
}

export function filmNoteText(download: boolean): string {
  return `The film is published as a film player, with viewing on the desktop and in a headset, at this project's published address.${
    download ? " The native headset video is offered as a download." : ""
  } Publishing replaces what this project currently serves at that address.`;
}

export const forkableFilmText =
  "Forks keep editable scene sources, animation takes and original assets. Generated film deliveries are omitted from the source bundle and can be rendered again; a note lists the omitted folders.";

/** The headset app the build status reports, when one was built. */
export function builtAppOf(
  status: { app?: unknown } | undefined,
): { bytes: number; builtAt: string } | undefined {
  const app = status?.app;
  if (typeof app !== "object" || app === null) return undefined;
  const { bytes, builtAt } = app as { bytes?: unknown; builtAt?: unknown };
  return typeof bytes === "number"
    ? { bytes, builtAt: typeof builtAt === "string" ? builtAt : "" }
    : undefined;
}
