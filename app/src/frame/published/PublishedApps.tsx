// The user's published apps in the account settings: totals, one card per app, and the ways to
// manage each. Nothing changes locally before the web API answers.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Globe } from "lucide-react";
import { useState } from "react";
import { accountApi, type PublishedApp } from "../../hosted/accountApi";
import { appCategories } from "../../hosted/appCategories";
import { hostedKeys, useProfile } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { communityApi } from "../../hosted/webApi";
import type { WebApiRecord } from "../../hosted/webApiRequest";
import { confirmAction } from "../../shell/dialogs";
import { OpenButton } from "../../ui/ExternalLink";
import { Collapsible } from "../../ui/motionPresets";
import { AppDomainForm } from "./AppDomainForm";
import {
  addressLabel,
  appStores,
  appTotals,
  buildBytesOf,
  detailsLine,
  pictureSource,
  renamePrompt,
  renamedSlug,
  storesOf,
  tagsFromField,
  type AppFacts,
} from "./publishedTexts";

const button = "rounded border border-neutral-700 px-2 py-0.5 text-xs disabled:opacity-50";

export function PublishedApps() {
  const session = useSession();
  const signedIn = Boolean(session);
  const profile = useProfile(signedIn);
  const apps = useQuery({ queryKey: hostedKeys.myApps, queryFn: accountApi.apps, enabled: signedIn });
  const queryClient = useQueryClient();
  const [shownKey, setShownKey] = useState<{ appId: string; key: string } | null>(null);
  const stale = () => void queryClient.invalidateQueries({ queryKey: hostedKeys.myApps });

  const change = useMutation({
    mutationFn: ({ id, patch }: { id: string; patch: WebApiRecord }) => accountApi.updateApp(id, patch),
    onSuccess: (answer, { id }) => {
      if (answer?.key) setShownKey({ appId: id, key: answer.key });
      stale();
    },
  });
  const rotate = useMutation({
    mutationFn: (id: string) => accountApi.rotateKey(id),
    onSuccess: (answer, id) => setShownKey({ appId: id, key: answer.key }),
  });
  const removal = useMutation({ mutationFn: (id: string) => accountApi.deleteApp(id), onSuccess: stale });

  const heading = (
    <h2 className="flex items-center gap-1 text-base text-neutral-100">
      <Globe size={16} aria-hidden /> Published apps
    </h2>
  );
  // The section would be an empty page without a word of why.
  if (!signedIn)
    return (
      <section className="flex flex-col gap-3 text-sm text-neutral-200">
        {heading}
        <p className="text-neutral-400">Sign in above first.</p>
      </section>
    );
  const list = (apps.data ?? []) as AppFacts[];
  const handle = profile.data?.handle;
  const update = (id: string, patch: WebApiRecord) => change.mutate({ id, patch });

  return (
    <section className="flex flex-col gap-3 text-sm text-neutral-200">
      {heading}
      <p className="text-neutral-400">
        Each app has an address of its own, made from its name, and a page on the Quillmoor site.
      </p>
      {handle ? (
        <OpenButton className={button} address={`/@${handle}`} opener={communityApi.site}>
          Your public page
        </OpenButton>
      ) : null}
      {list.length > 0 ? (
        <dl className="grid grid-cols-4 gap-2">
          {appTotals(list).map((total) => (
            <div key={total.label} className="rounded bg-neutral-900 p-2">
              <dt className="text-xs text-neutral-400">{total.label}</dt>
              <dd className="text-neutral-100">{total.value}</dd>
            </div>
          ))}
        </dl>
      ) : null}
      {apps.isSuccess && list.length === 0 ? (
        <p>Nothing published yet. Open a project and choose Publish in its header.</p>
      ) : null}
      {list.map((app) => (
        <AppCard
          key={app.id}
          app={app}
          shownKey={shownKey?.appId === app.id ? shownKey.key : undefined}
          busy={change.isPending}
          rotating={rotate.isPending}
          onChange={(patch) => update(app.id, patch)}
          onRotate={() => rotate.mutate(app.id)}
          onRemove={() =>
            void confirmAction(`Remove "${app.title}" for good?`).then((yes) => yes && removal.mutate(app.id))
          }
        />
      ))}
      {[change.error, rotate.error, removal.error].map((error, index) =>
        error ? (
          <p key={index} className="text-amber-400">
            {error.message}
          </p>
        ) : null,
      )}
    </section>
  );
}

interface CardProps {
  app: AppFacts;
  shownKey: string | undefined;
  busy: boolean;
  rotating: boolean;
  onChange: (patch: WebApiRecord) => void;
  onRotate: () => void;
  onRemove: () => void;
}

function AppCard({ app, shownKey, busy, rotating, onChange, onRotate, onRemove }: CardProps) {
  const live = app.status !== "unpublished";
  const isPublic = app.visibility === "public";
  const rename = () => {
    const slug = renamedSlug(app.slug, window.prompt(renamePrompt(app.title), app.slug));
    if (slug) onChange({ slug });
  };
  return (
    <article className="flex gap-3 rounded border border-neutral-800 bg-neutral-900 p-3">
      <AppPicture app={app} />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <h3 className="text-neutral-100">{app.title}</h3>
        {app.address && live ? (
          <OpenButton className="text-left text-sky-400" address={app.address}>
            {addressLabel(app.address)}
          </OpenButton>
        ) : null}
        {app.description ? <p className="line-clamp-2 text-xs text-neutral-400">{app.description}</p> : null}
        <p className="text-xs text-neutral-400">{detailsLine(app)}</p>
        <div className="flex flex-wrap gap-1">
          {app.address && live ? (
            <OpenButton className={button} address={app.address}>
              Open
            </OpenButton>
          ) : null}
          {isPublic && live ? (
            <OpenButton className={button} address={app.url} opener={communityApi.site}>
              Its page
            </OpenButton>
          ) : null}
          <OpenButton className={button} address={`/account/apps/${app.id}`} opener={communityApi.site}>
            Edit its page
          </OpenButton>
          {!live ? (
            <button
              type="button"
              className={button}
              disabled={busy}
              onClick={() => onChange({ status: "live" })}
            >
              Publish again
            </button>
          ) : null}
        </div>
        {shownKey && app.address && !isPublic ? (
          <p className="text-xs">
            Private link: <span className="select-all">{`${app.address}?k=${shownKey}`}</span>. It is shown
            only now.
          </p>
        ) : null}
        <Collapsible summary="Manage" className="text-xs">
          <div className="flex flex-col gap-2 pt-1">
            <div className="flex flex-wrap gap-1">
              <button
                type="button"
                className={button}
                disabled={busy}
                onClick={() => onChange({ visibility: isPublic ? "private" : "public" })}
              >
                {isPublic ? "Make private" : "Make public"}
              </button>
              <button
                type="button"
                className={button}
                disabled={busy}
                onClick={() => onChange({ forkable: !app.forkable })}
              >
                {app.forkable ? "Stop forks" : "Allow forks"}
              </button>
              {!isPublic ? (
                <button type="button" className={button} disabled={rotating} onClick={onRotate}>
                  New key
                </button>
              ) : null}
              <button
                type="button"
                className={button}
                disabled={busy}
                title="The name is the app's address"
                onClick={rename}
              >
                Rename
              </button>
              {live ? (
                <button
                  type="button"
                  className={button}
                  disabled={busy}
                  onClick={() => onChange({ status: "unpublished" })}
                >
                  Unpublish
                </button>
              ) : (
                <button type="button" className={button} onClick={onRemove}>
                  Remove
                </button>
              )}
            </div>
            {live ? <AppDomainForm appId={app.id} attached={Boolean(app.customDomain)} /> : null}
            {live && isPublic ? (
              <GalleryForm app={app} busy={busy} onSave={(patch) => onChange(patch)} />
            ) : null}
            <StorePagesForm app={app} />
          </div>
        </Collapsible>
      </div>
    </article>
  );
}

export function AppPicture({ app }: { app: AppFacts }) {
  const source = pictureSource(app);
  const [failed, setFailed] = useState<string | null>(null);
  const showPicture = source !== undefined && failed !== source;
  return (
    <div className="relative h-20 w-32 shrink-0 overflow-hidden rounded bg-gradient-to-br from-neutral-700 to-neutral-950">
      {showPicture ? (
        <img
          src={source}
          alt=""
          loading="lazy"
          className="h-full w-full object-cover"
          onError={() => setFailed(source)}
        />
      ) : (
        <span aria-hidden className="flex h-full items-center justify-center text-2xl text-neutral-300">
          {app.title.slice(0, 1).toUpperCase()}
        </span>
      )}
      <span className="absolute top-1 left-1 rounded bg-black/60 px-1 text-[10px]">
        {app.status === "unpublished" ? "Unpublished" : "Live"}
      </span>
      {app.visibility === "private" ? (
        <span className="absolute top-1 right-1 rounded bg-black/60 px-1 text-[10px]">Private</span>
      ) : null}
    </div>
  );
}

function GalleryForm({
  app,
  busy,
  onSave,
}: {
  app: AppFacts;
  busy: boolean;
  onSave: (patch: WebApiRecord) => void;
}) {
  const [category, setCategory] = useState(app.category ?? "");
  const [tags, setTags] = useState((app.tags ?? []).join(", "));
  const changed = category !== (app.category ?? "") || tags !== (app.tags ?? []).join(", ");
  return (
    <div className="flex flex-wrap items-center gap-1">
      In the gallery as
      <select
        className="rounded border border-neutral-700 bg-neutral-950 px-1"
        value={category}
        onChange={(event) => setCategory(event.target.value)}
      >
        <option value="">no category</option>
        {appCategories.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
      <input
        aria-label="Tags"
        placeholder="tags, separated by commas (up to five)"
        className="flex-1 rounded border border-neutral-700 bg-neutral-950 px-1"
        value={tags}
        onChange={(event) => setTags(event.target.value)}
      />
      {changed ? (
        <button
          type="button"
          className={button}
          disabled={busy}
          onClick={() => onSave({ category: category || null, tags: tagsFromField(tags) })}
        >
          Save
        </button>
      ) : null}
    </div>
  );
}

function StorePagesForm({ app }: { app: PublishedApp }) {
  const queryClient = useQueryClient();
  const [open, setOpen] = useState(false);
  const [edits, setEdits] = useState<Record<string, string>>({});
  const stored = storesOf(app);
  const count = Object.keys(stored).length;
  const buildBytes = buildBytesOf(app);
  const save = useMutation({
    mutationFn: (patch: WebApiRecord) => accountApi.updateApp(app.id, patch),
    onSuccess: () => {
      setEdits({});
      setOpen(false);
      void queryClient.invalidateQueries({ queryKey: hostedKeys.myApps });
    },
  });
  return (
    <div className="flex flex-col gap-1">
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" className={button} onClick={() => setOpen(!open)}>
          {count > 0 ? `Store pages (${count})` : "Store pages"}
        </button>
        {buildBytes !== undefined ? (
          <>
            <span>Headset app: {Math.round(buildBytes / 1048576)} MB download</span>
            <button
              type="button"
              className={button}
              onClick={() =>
                void confirmAction("Remove the headset app from this app's page?").then(
                  (yes) => yes && save.mutate({ build: null }),
                )
              }
            >
              Remove it
            </button>
          </>
        ) : null}
      </div>
      {open ? (
        <div className="flex flex-col gap-1">
          <p>Paste the address of this app's own page in a store. Its page then shows a button for each.</p>
          {appStores.map((store) => (
            <label key={store.key} className="flex items-center gap-2">
              <span className="w-36">{store.label}</span>
              <input
                className="flex-1 rounded border border-neutral-700 bg-neutral-950 px-1"
                placeholder={store.placeholder}
                value={edits[store.key] ?? stored[store.key] ?? ""}
                onChange={(event) => setEdits({ ...edits, [store.key]: event.target.value.trim() })}
              />
            </label>
          ))}
          <button
            type="button"
            className={button}
            disabled={save.isPending}
            onClick={() => save.mutate({ stores: { ...stored, ...edits } })}
          >
            Save
          </button>
        </div>
      ) : null}
      {save.error ? <p className="text-amber-400">{save.error.message}</p> : null}
    </div>
  );
}
