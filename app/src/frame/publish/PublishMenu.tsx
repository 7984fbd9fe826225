// The header's "Publish" button and its popover: the form, the attempt and its result. The form and
// the attempt live here, above the popover, so they survive closing it; a result that arrived while
// the popover was closed is shown once at the next opening, since a private key is shown only once.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Check, Copy, Globe } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api, type Project } from "../../agent";
import { filmKeys, type SavedFilm } from "../../agent/films";
import { projectKeys } from "../../agent/projects";
import { publishingKeys, type PublishResult } from "../../agent/publishing";
import { accountApi } from "../../hosted/accountApi";
import { useSession } from "../../hosted/useSession";
import { OpenButton } from "../../ui/ExternalLink";
import { Reveal } from "../../ui/motionPresets";
import type { PublishMenuProps } from "../../workspace/lentPieces";
import { useCopy } from "../../ui/useCopy";
import { useDismiss } from "../../ui/useDismiss";
import {
  buildOfferText,
  buildResultText,
  builtAppOf,
  filmLabel,
  filmNoteText,
  forkableFilmText,
  initialForm,
  introText,
  noTokenMessage,
  publishBody,
  publishedLink,
  publishedSizeText,
  type PublishForm,
} from "./publishTexts";

export function PublishMenu({ project, native = false }: PublishMenuProps) {
  if (project.cloud?.provider) return null;
  return <PublishButton project={project} native={native} />;
}

interface PublishInput {
  form: PublishForm;
  films: readonly SavedFilm[];
  builtApp: boolean;
}

function PublishButton({ project, native }: { project: Project; native: boolean }) {
  const queryClient = useQueryClient();
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState(() => initialForm(project));
  const openNow = useRef(false);
  const unseen = useRef(false);
  const menu = useRef<HTMLDivElement>(null);
  useDismiss(menu, open, () => setOpen(false));
  useEffect(() => {
    openNow.current = open;
  }, [open]);

  const attempt = useMutation({
    mutationFn: async ({ form: sent, films, builtApp }: PublishInput) => {
      const accessToken = await accountApi.token();
      if (!accessToken) throw new Error(noTokenMessage);
      return api.publish(project.id, publishBody(sent, { accessToken, native, films, builtApp }));
    },
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: projectKeys.project(project.id) });
      void queryClient.invalidateQueries({ queryKey: projectKeys.projects });
    },
    onSettled: () => {
      if (!openNow.current) unseen.current = true;
    },
  });

  const toggle = () => {
    if (!open && !attempt.isPending && (attempt.isSuccess || attempt.isError)) {
      if (unseen.current) unseen.current = false;
      else attempt.reset();
    }
    setOpen(!open);
  };
  const close = () => setOpen(false);
  const published = Boolean(project.published);

  return (
    <div ref={menu} className="relative">
      <button
        type="button"
        title="Publish this app at an address of its own"
        aria-expanded={open}
        onClick={toggle}
        className={`flex items-center gap-1 rounded px-2 py-1 text-xs hover:bg-neutral-800 ${open ? "bg-neutral-800 text-neutral-100" : "text-neutral-300"}`}
      >
        <Globe size={14} aria-hidden />
        {published ? "Republish" : "Publish"}
      </button>
      <Reveal
        kind="pop"
        className="absolute top-full left-0 z-30 mt-1 w-[26rem] rounded border border-neutral-700 bg-neutral-900 p-3 text-xs text-neutral-300 shadow-lg"
      >
        {open ? (
          <PublishPanel
            project={project}
            native={native}
            form={form}
            onForm={setForm}
            publishing={attempt.isPending}
            error={attempt.error}
            result={attempt.data}
            onPublish={(input) => attempt.mutate(input)}
            onDone={() => {
              attempt.reset();
              close();
            }}
            onClose={close}
          />
        ) : null}
      </Reveal>
    </div>
  );
}

interface PanelProps {
  project: Project;
  native: boolean;
  form: PublishForm;
  onForm: (form: PublishForm) => void;
  publishing: boolean;
  error: Error | null;
  result: PublishResult | undefined;
  onPublish: (input: PublishInput) => void;
  onDone: () => void;
  onClose: () => void;
}

function PublishPanel(props: PanelProps) {
  const session = useSession();
  if (session === undefined) return null;
  if (session === null)
    return <p>Publishing needs your Quillmoor account. Sign in under Settings → Quillmoor account.</p>;
  if (props.result) return <PublishedResult result={props.result} onDone={props.onDone} />;
  return <PublishFormView {...props} />;
}

const field = "w-full rounded border border-neutral-700 bg-neutral-950 px-2 py-1 text-neutral-100";
const button = "rounded border border-neutral-700 px-2 py-1 text-neutral-200 disabled:opacity-50";

function PublishFormView({
  project,
  native,
  form,
  onForm,
  publishing,
  error,
  onPublish,
  onClose,
}: PanelProps) {
  const films = useQuery({
    queryKey: filmKeys.deliveries(project.id),
    queryFn: () => api.films.list(project.id),
  });
  const build = useQuery({
    queryKey: publishingKeys.headsetBuild(project.id),
    queryFn: () => api.projects.buildStatus(project.id),
    enabled: native,
  });
  const builtApp = builtAppOf(build.data);
  const film = films.data?.find((candidate) => candidate.path === form.film);
  const set = (change: Partial<PublishForm>) => onForm({ ...form, ...change });
  const label = project.published ? "Republish" : "Publish";

  return (
    <form
      aria-label="Publish"
      className="flex flex-col gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        onPublish({ form, films: films.data ?? [], builtApp: Boolean(builtApp) });
      }}
    >
      <label className="flex items-center gap-2">
        Publish
        <select
          aria-label="Publish content"
          className={field}
          disabled={publishing}
          value={form.film}
          onChange={(event) => set({ film: event.target.value })}
        >
          <option value="">Interactive project</option>
          {(films.data ?? []).map((entry) => (
            <option key={entry.path} value={entry.path}>
              {filmLabel(entry)}
            </option>
          ))}
        </select>
      </label>
      {films.error ? <p className="text-amber-400">{films.error.message}</p> : null}
      {form.film ? (
        <p>{filmNoteText(film?.delivery.download ?? false)}</p>
      ) : (
        <p>{introText(native, form.forkable)}</p>
      )}
      {form.film && form.forkable ? <p>{forkableFilmText}</p> : null}
      <label className="flex flex-col gap-1">
        Title
        <input
          className={field}
          maxLength={80}
          value={form.title}
          onChange={(e) => set({ title: e.target.value })}
        />
      </label>
      <label className="flex flex-col gap-1">
        One line about it
        <input
          className={field}
          maxLength={500}
          placeholder="What it is and what you do in it"
          value={form.description}
          onChange={(event) => set({ description: event.target.value })}
        />
      </label>
      <div className="flex gap-3">
        <label>
          <input
            type="radio"
            name="visibility"
            checked={form.visibility === "public"}
            onChange={() => set({ visibility: "public" })}
          />{" "}
          Public
        </label>
        <label>
          <input
            type="radio"
            name="visibility"
            checked={form.visibility === "private"}
            onChange={() => set({ visibility: "private" })}
          />{" "}
          Private (link with a key)
        </label>
      </div>
      <label>
        <input
          type="checkbox"
          checked={form.forkable}
          onChange={(e) => set({ forkable: e.target.checked })}
        />{" "}
        Others may continue from it
      </label>
      {native && !form.film ? (
        <label>
          <input
            type="checkbox"
            disabled={!builtApp}
            checked={form.includeBuild && Boolean(builtApp)}
            onChange={(event) => set({ includeBuild: event.target.checked })}
          />{" "}
          {buildOfferText(builtApp)}
        </label>
      ) : null}
      <div className="flex items-center gap-2">
        <button type="submit" className={button} disabled={publishing}>
          {publishing ? "Publishing…" : label}
        </button>
        <button type="button" className={button} onClick={onClose}>
          Cancel
        </button>
        {publishing ? <span>Building, uploading, going live…</span> : null}
      </div>
      {project.published ? (
        <p>
          Now at{" "}
          <OpenButton className="text-sky-400 underline" address={project.published.url}>
            {project.published.url}
          </OpenButton>
          . A republish keeps the address.
        </p>
      ) : null}
      <Reveal kind="expand">{error ? <p className="text-amber-400">{error.message}</p> : null}</Reveal>
    </form>
  );
}

function PublishedResult({ result, onDone }: { result: PublishResult; onDone: () => void }) {
  const { copied, error: copyError, copy } = useCopy();
  const link = publishedLink(result);
  return (
    <div className="flex flex-col gap-2">
      <p className="text-neutral-100">Published.</p>
      <div className="flex items-center gap-2">
        <OpenButton className="truncate text-sky-400 underline" address={link}>
          {link}
        </OpenButton>
        <button
          type="button"
          title="Copy the link"
          aria-label="Copy the link"
          onClick={() => void copy(link)}
        >
          {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
        </button>
      </div>
      {copyError && <p className="text-red-400">{copyError}</p>}
      {result.key ? (
        <p>
          This app is private: only people with this link, which holds the key, can open it. The key is shown
          only now; you can make a new one under Settings → Published apps.
        </p>
      ) : null}
      <p>{publishedSizeText(result)}</p>
      {result.build ? <p>{buildResultText(result.build)}</p> : null}
      <button type="button" className={button} onClick={onDone}>
        Done
      </button>
    </div>
  );
}
