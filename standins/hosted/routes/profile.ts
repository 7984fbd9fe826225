// The user's public profile (handle and display name) and the welcome questions' answers.
import { badRequest, conflict, optionalText, text, type Router } from "../../lib/http.ts";
import type { AuthUser } from "../auth.ts";
import type { WebApiContext } from "../context.ts";

export function profileOf(ctx: WebApiContext, user: AuthUser) {
  return ctx.profiles.get(user.id) ?? { handle: null, displayName: null };
}

export function profileRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/profile", (request) => profileOf(ctx, ctx.user(request)));
  router.put("/api/profile", async (request) => {
    const { id } = ctx.user(request);
    const body = await request.json();
    const handle = text(body.handle, "handle").trim().toLowerCase();
    if (!/^[a-z0-9_]{3,24}$/.test(handle))
      throw badRequest("A handle has 3 to 24 lowercase letters, digits or underscores.");
    for (const [other, profile] of ctx.profiles)
      if (other !== id && profile.handle === handle) throw conflict("That handle is taken.");
    ctx.profiles.set(id, {
      handle,
      displayName: optionalText(body.displayName, "displayName")?.trim() || handle,
    });
  });

  router.get("/api/account/welcome", (request) => {
    const answers = ctx.welcome.get(ctx.user(request).id);
    return answers === undefined ? {} : { answers };
  });
  router.put("/api/account/welcome", async (request) => {
    ctx.welcome.set(ctx.user(request).id, await request.json());
  });
}
