// The designer's endpoints: read a kit part, edit it, read and change the theme, add the kit, and
// export a panel. Every write goes through the per-file lock and only lands on the text it was
// computed from (409 `file_changed` otherwise).
import { badRequest, optionalBoolean, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { describeElement, editCode, findElement, parseSource, selectionAt, type UiEditBody } from "../ui.ts";
import { exportPanel } from "../ui-export.ts";
import { KIT_CODE, KIT_FILE, readTheme, setThemeEntry, THEME_CODE, THEME_FILE } from "../ui-kit.ts";

function signatureText(value: unknown): string {
  if (typeof value !== "string" || value === "") throw badRequest("signature must be a text");
  return value;
}

export function uiRoutes(router: Router, ctx: AgentContext): void {
  const { projects, files } = ctx;

  const themeNames = async (root: string): Promise<string[]> => {
    const code = await files.read(root, THEME_FILE);
    return code ? (readTheme(code.toString("utf8")) ?? []).map((entry) => entry.name) : [];
  };

  /** The file and the element a request names, read once. */
  const located = async (id: string, source: unknown, signature: unknown) => {
    const root = projects.dir(id);
    const at = parseSource(source);
    const code = await files.readText(root, at.file);
    return { root, at, code, found: findElement(code, at, signatureText(signature)) };
  };

  router.get("/projects/:id/ui/element", async ({ params, query }) => {
    const { at, code, found } = await located(params.id, query.get("source"), query.get("signature"));
    return describeElement(code, at.file, found);
  });

  router.post("/projects/:id/ui/edit", async ({ params, json }) => {
    const body = await json();
    optionalBoolean(body.draft, "draft");
    const edit = body.edit;
    if (!edit || typeof edit !== "object" || Array.isArray(edit)) throw badRequest("edit must be a record");
    const { root, at, code, found } = await located(params.id, body.source, body.signature);
    const result = editCode(code, at.file, found, edit as UiEditBody, await themeNames(root));
    await files.write(root, at.file, result.code, code);
    const selection = selectionAt(result.code, at.file, result.at);
    return {
      event: { filePath: at.file, code: result.code, before: code },
      ...(selection ? { selection } : {}),
    };
  });

  router.get("/projects/:id/ui/theme", async ({ params }) => {
    const code = await files.readText(projects.dir(params.id), THEME_FILE);
    const theme = readTheme(code);
    if (!theme) throw badRequest("lib/theme.js holds no theme");
    return {
      theme: theme.map(({ name, kind, value, note }) => ({ name, kind, value, ...(note ? { note } : {}) })),
    };
  });

  router.post("/projects/:id/ui/theme", async ({ params, json }) => {
    const body = await json();
    const root = projects.dir(params.id);
    const code = await files.readText(root, THEME_FILE);
    const next = setThemeEntry(code, body.name, body.value);
    await files.write(root, THEME_FILE, next, code);
    return { event: { filePath: THEME_FILE, code: next, before: code } };
  });

  // The kit's files are added where missing; a file the project already has stays as it is.
  router.post("/projects/:id/ui/kit", async ({ params }) => {
    const root = projects.dir(params.id);
    const events = [];
    for (const [path, code] of [
      [THEME_FILE, THEME_CODE],
      [KIT_FILE, KIT_CODE],
    ] as const) {
      if ((await files.read(root, path)) !== null) continue;
      await files.write(root, path, code);
      events.push({ filePath: path, code, before: null });
    }
    return { events };
  });

  router.get("/projects/:id/ui/export", async ({ params, query }) => {
    const { found } = await located(params.id, query.get("source"), query.get("signature"));
    return exportPanel(found.element, query.get("target") ?? "");
  });
}
