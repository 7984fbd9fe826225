// The community screen: public apps by views, likes, age or the people followed, optionally of one
// skill; likes, follows and collections for a signed-in user, and forking through the fork dialog.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate, useSearch } from "@tanstack/react-router";
import { ArrowLeft, Bookmark, Eye, GitFork, Heart, Trash2 } from "lucide-react";
import { useState } from "react";
import { skillsCatalog } from "../../catalogs/skills";
import { communityApi, communityKeys, type CommunityApp, type CommunityPage } from "../../hosted/webApi";
import { useSession } from "../../hosted/useSession";
import { confirmAction } from "../../shell/dialogs";
import { OpenButton } from "../../ui/ExternalLink";
import { forkLinkListeners } from "../deepLinks";
import { communitySorts, type CommunitySort } from "./communitySorts";
import {
  appCountText,
  collectionsOf,
  emptyListText,
  likeTitle,
  makerName,
  withLike,
  type Collection,
} from "./communityTexts";

const chip = "rounded px-2 py-1 text-xs";
const small =
  "flex items-center gap-1 rounded border border-neutral-700 px-1.5 py-0.5 text-xs disabled:opacity-50";

export function CommunityScreen() {
  const search = useSearch({ from: "/community" });
  const sort: CommunitySort = search.sort ?? "views";
  const skill = search.skill;
  const navigate = useNavigate();
  const session = useSession();
  const signedIn = Boolean(session);
  const queryClient = useQueryClient();
  const key = communityKeys.screen(sort, signedIn, skill);
  const page = useQuery({ queryKey: key, queryFn: () => communityApi.page(sort, skill) });
  const [pickerFor, setPickerFor] = useState<string | null>(null);
  const [newName, setNewName] = useState("");

  const settled = () => void queryClient.invalidateQueries({ queryKey: communityKeys.screens });
  const like = useMutation({
    mutationFn: ({ appId, on }: { appId: string; on: boolean }) => communityApi.like(appId, on),
    onMutate: ({ appId, on }) =>
      queryClient.setQueryData<CommunityPage>(key, (old) => (old ? withLike(old, appId, on) : old)),
    onSettled: settled,
  });
  const follow = useMutation({
    mutationFn: ({ handle, on }: { handle: string; on: boolean }) => communityApi.follow(handle, on),
    onSettled: settled,
  });
  const collect = useMutation({
    mutationFn: ({ collectionId, appId, on }: { collectionId: string; appId: string; on: boolean }) =>
      communityApi.collect(collectionId, appId, on),
    onSettled: settled,
  });
  const create = useMutation({
    mutationFn: async ({ name, appId }: { name: string; appId: string }) => {
      const collectionId = await communityApi.createCollection(name);
      await communityApi.collect(collectionId, appId, true);
    },
    onSuccess: () => {
      setNewName("");
      setPickerFor(null);
    },
    onSettled: settled,
  });
  const remove = useMutation({
    mutationFn: (id: string) => communityApi.removeCollection(id),
    onSettled: settled,
  });
  const actionError = [like, follow, collect, create, remove].find((action) => action.error)?.error;

  const me = signedIn ? page.data?.me : null;
  const liked = new Set(me?.liked ?? []);
  const following = new Set(me?.following ?? []);
  const collections = collectionsOf(me);
  const go = (next: { sort?: CommunitySort; skill?: string }) =>
    void navigate({ to: "/community", search: { sort: next.sort, skill: next.skill || undefined } });

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-3 p-6 text-sm text-neutral-200">
      <header className="flex flex-wrap items-center gap-3">
        <Link to="/" title="Projects" className="text-neutral-400 hover:text-neutral-100">
          <ArrowLeft size={16} aria-label="Projects" />
        </Link>
        <h1 className="text-lg text-neutral-100"> Community</h1>
        <div className="flex gap-1">
          {communitySorts
            .filter((option) => option.id !== "following" || signedIn)
            .map((option) => (
              <button
                key={option.id}
                type="button"
                aria-pressed={option.id === sort}
                className={`${chip} ${option.id === sort ? "bg-neutral-700 text-neutral-100" : "text-neutral-400"}`}
                onClick={() => go({ sort: option.id, skill })}
              >
                {option.label}
              </button>
            ))}
        </div>
      </header>
      <p>
        Apps people built with Quillmoor and made public.{" "}
        {signedIn
          ? "Like one, follow who made it, or keep it in a collection."
          : "Sign in to your Quillmoor account under Settings to like, follow and collect."}
      </p>
      <label className="flex items-center gap-2">
        Skill
        <select
          className="rounded border border-neutral-700 bg-neutral-950 px-2 py-1"
          value={skill ?? ""}
          onChange={(event) => go({ sort, skill: event.target.value })}
        >
          <option value="">Any skill</option>
          {skillsCatalog.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.title}
            </option>
          ))}
        </select>
      </label>
      {actionError ? <p className="text-amber-400">{actionError.message}</p> : null}
      {page.isPending ? (
        <p>Loading…</p>
      ) : page.error ? (
        <div role="alert" className="flex flex-wrap items-center gap-2 text-amber-400">
          <span>The list could not be read: {page.error.message}</span>
          <button
            type="button"
            className={`${chip} border border-neutral-700 text-neutral-200`}
            disabled={page.isFetching}
            onClick={() => void page.refetch()}
          >
            {page.isFetching ? "Retrying…" : "Retry"}
          </button>
        </div>
      ) : page.data.apps.length === 0 ? (
        <p>{emptyListText(skill, sort)}</p>
      ) : (
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(15rem,1fr))] gap-3">
          {page.data.apps.map((app) => (
            <AppCard
              key={app.id}
              app={app}
              signedIn={signedIn}
              liked={liked.has(app.id)}
              following={following.has(app.handle)}
              onLike={() => like.mutate({ appId: app.id, on: !liked.has(app.id) })}
              onFollow={() => follow.mutate({ handle: app.handle, on: !following.has(app.handle) })}
              onSave={() => setPickerFor(pickerFor === app.id ? null : app.id)}
              picker={
                signedIn && pickerFor === app.id ? (
                  <CollectionPicker
                    appId={app.id}
                    collections={collections}
                    name={newName}
                    onName={setNewName}
                    creating={create.isPending}
                    onToggle={(collectionId, on) => collect.mutate({ collectionId, appId: app.id, on })}
                    onCreate={() => create.mutate({ name: newName.trim(), appId: app.id })}
                  />
                ) : null
              }
            />
          ))}
        </ul>
      )}
      {signedIn && collections.length > 0 ? (
        <section className="flex flex-col gap-1">
          <h2 className="text-neutral-100">Your collections</h2>
          {collections.map((collection) => (
            <div key={collection.id} className="flex items-center gap-2">
              <OpenButton className="text-sky-400" address={collection.url} opener={communityApi.site}>
                {collection.name}
              </OpenButton>
              <span className="text-neutral-400">{appCountText(collection.apps.length)}</span>
              <button
                type="button"
                title="Remove the collection"
                aria-label="Remove the collection"
                onClick={() =>
                  void confirmAction(`Remove the collection "${collection.name}"?`).then(
                    (yes) => yes && remove.mutate(collection.id),
                  )
                }
              >
                <Trash2 size={14} aria-hidden />
              </button>
            </div>
          ))}
        </section>
      ) : null}
    </div>
  );
}

interface CardProps {
  app: CommunityApp;
  signedIn: boolean;
  liked: boolean;
  following: boolean;
  onLike: () => void;
  onFollow: () => void;
  onSave: () => void;
  picker: React.ReactNode;
}

function AppCard({ app, signedIn, liked, following, onLike, onFollow, onSave, picker }: CardProps) {
  return (
    <li className="flex flex-col gap-1 rounded border border-neutral-800 bg-neutral-900 p-2">
      <OpenButton
        address={app.address || undefined}
        title="Open the app"
        className="aspect-video overflow-hidden rounded bg-gradient-to-br from-neutral-700 to-neutral-900"
      >
        {app.cover ? (
          <img src={app.cover} alt="" loading="lazy" className="h-full w-full object-cover" />
        ) : null}
      </OpenButton>
      <OpenButton className="text-left text-neutral-100" address={app.url} opener={communityApi.site}>
        {app.title}
      </OpenButton>
      {app.description ? <p className="line-clamp-2 text-xs text-neutral-400">{app.description}</p> : null}
      <div className="flex items-center gap-2 text-xs">
        <OpenButton className="text-sky-400" address={`/@${app.handle}`} opener={communityApi.site}>
          {makerName(app)}
        </OpenButton>
        {signedIn ? (
          <button type="button" className={small} onClick={onFollow}>
            {following ? "Following" : "Follow"}
          </button>
        ) : null}
        <span className="ml-auto flex items-center gap-1 text-neutral-400">
          <Eye size={12} aria-label="views" />
          {app.views}
        </span>
      </div>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={small}
          disabled={!signedIn}
          title={likeTitle(signedIn, liked)}
          aria-pressed={liked}
          onClick={onLike}
        >
          <Heart size={12} aria-hidden fill={liked ? "currentColor" : "none"} />
          <span>{app.likes}</span>
        </button>
        <button
          type="button"
          className={small}
          disabled={!signedIn}
          title={signedIn ? "Keep it in a collection" : "Sign in to collect"}
          onClick={onSave}
        >
          <Bookmark size={12} aria-hidden /> Save
        </button>
        {app.forkable ? (
          <button
            type="button"
            className={small}
            title="Make a project of your own from it"
            onClick={() => {
              for (const listener of [...forkLinkListeners.listeners]) listener(app.id);
            }}
          >
            <GitFork size={12} aria-hidden /> Continue from it
          </button>
        ) : null}
      </div>
      {picker}
    </li>
  );
}

interface PickerProps {
  appId: string;
  collections: Collection[];
  name: string;
  onName: (name: string) => void;
  creating: boolean;
  onToggle: (collectionId: string, on: boolean) => void;
  onCreate: () => void;
}

function CollectionPicker({ appId, collections, name, onName, creating, onToggle, onCreate }: PickerProps) {
  return (
    <div className="flex flex-col gap-1 border-t border-neutral-800 pt-1 text-xs">
      {collections.map((collection) => (
        <label key={collection.id} className="flex items-center gap-1">
          <input
            type="checkbox"
            checked={collection.apps.includes(appId)}
            onChange={(event) => onToggle(collection.id, event.target.checked)}
          />
          {collection.name}
        </label>
      ))}
      <form
        className="flex gap-1"
        onSubmit={(event) => {
          event.preventDefault();
          onCreate();
        }}
      >
        <input
          className="flex-1 rounded border border-neutral-700 bg-neutral-950 px-1"
          maxLength={80}
          placeholder="New collection"
          value={name}
          onChange={(event) => onName(event.target.value)}
        />
        <button type="submit" className={small} disabled={!name.trim() || creating}>
          Add
        </button>
      </form>
    </div>
  );
}
