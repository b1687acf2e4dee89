// The operator's dashboard: reads /api/report with the operator's token, draws it with Chart.js,
// and writes the switches and the remote configuration back through /api/settings.
"use strict";

const SWITCHES = ["logAd", "logLevel", "logInapp", "logResource", "logTimeLoadGame", "logSessionMode", "updateAccount"];
const charts = {};
let report = null;

const $ = (id) => document.getElementById(id);
const token = () => sessionStorage.getItem("operatorToken") || "";

async function call(method, path, body) {
  const response = await fetch(path, {
    method,
    headers: { Authorization: "Bearer " + token(), "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const data = await response.json().catch(() => ({}));
  if (!response.ok) throw Object.assign(new Error(data.error || response.statusText), { status: response.status });
  return data;
}

function draw(id, config) {
  if (charts[id]) charts[id].destroy();
  charts[id] = new Chart($(id), { ...config, options: { animation: false, responsive: true, ...(config.options || {}) } });
}

const dayText = (day) => new Date(day * 86400000).toISOString().slice(0, 10);

function drawDays() {
  draw("days", {
    type: "bar",
    data: {
      labels: report.days.map((d) => dayText(d.day)),
      datasets: [
        { label: "players", data: report.days.map((d) => d.players) },
        { label: "sessions", data: report.days.map((d) => d.sessions) },
      ],
    },
  });
}

function drawPlays() {
  const labels = report.plays.map((p) => `song ${p.level} ${p.difficulty}`);
  draw("plays", {
    data: {
      labels,
      datasets: [
        { type: "bar", label: "plays", data: report.plays.map((p) => p.plays), yAxisID: "y" },
        { type: "line", label: "win rate %", data: report.plays.map((p) => Math.round((100 * p.wins) / p.plays)), yAxisID: "rate" },
      ],
    },
    options: { scales: { y: { beginAtZero: true }, rate: { position: "right", min: 0, max: 100 } } },
  });
}

// The lost plays of one song by the second they ended, over the song's length (its longest
// finished play; the longest lost one when nobody has finished it yet).
function drawLosses() {
  const select = $("loss-song");
  const songs = [...new Set(report.losses.map((l) => l.level))];
  const chosen = songs.includes(Number(select.value)) ? Number(select.value) : songs[0];
  select.replaceChildren(...songs.map((s) => new Option(`song ${s}`, s, false, s === chosen)));
  const lost = report.losses.filter((l) => l.level === chosen);
  const length = Math.max(report.songLengths[chosen] || 0, ...lost.map((l) => l.second), 1);
  const counts = new Array(length + 1).fill(0);
  for (const l of lost) counts[Math.min(l.second, length)] += l.count;
  draw("losses", {
    type: "bar",
    data: { labels: counts.map((_, s) => `${s}s`), datasets: [{ label: "plays lost at this second", data: counts }] },
    options: { scales: { x: { title: { display: true, text: `seconds into the song (length ${length}s)` } } } },
  });
}

function drawAds() {
  draw("ads", {
    type: "bar",
    data: {
      labels: report.ads.map((a) => `${a.placement} (${a.type})`),
      datasets: [
        { label: "shown", data: report.ads.map((a) => a.shown) },
        { label: "completed", data: report.ads.map((a) => a.completed) },
      ],
    },
  });
}

function drawRefusals() {
  draw("refusals", {
    type: "bar",
    data: { labels: report.refusals.map((r) => r.reason), datasets: [{ label: "refused", data: report.refusals.map((r) => r.count) }] },
    options: { indexAxis: "y" },
  });
}

function showSettings(settings, force) {
  const box = $("switches");
  if (force || !box.querySelector("input")) {
    box.replaceChildren(box.firstElementChild);
    for (const name of SWITCHES) {
      const label = document.createElement("label");
      const input = Object.assign(document.createElement("input"), { type: "checkbox", name, checked: !!settings.switches[name] });
      label.append(input, " " + name);
      box.append(label);
    }
    $("remote-config").value = JSON.stringify(settings.remoteConfig, null, 2);
  }
}

async function refresh() {
  try {
    report = await call("GET", "/api/report");
  } catch (error) {
    if (error.status === 401 || error.status === 403) return logOut(error.message);
    $("status").textContent = "unreachable: " + error.message;
    return;
  }
  $("login").hidden = true;
  $("board").hidden = false;
  drawDays();
  drawPlays();
  drawLosses();
  drawAds();
  drawRefusals();
  showSettings(report.settings, false);
  $("live").textContent = `${report.live.connections} clients connected to ${report.live.node}`;
  $("status").textContent = "updated " + new Date().toLocaleTimeString();
  document.body.dataset.drawn = "yes";
}

function logOut(message) {
  sessionStorage.removeItem("operatorToken");
  $("board").hidden = true;
  $("login").hidden = false;
  $("login-error").hidden = !message;
  $("login-error").textContent = message || "";
}

$("login").addEventListener("submit", (event) => {
  event.preventDefault();
  sessionStorage.setItem("operatorToken", $("token").value);
  refresh();
});

$("loss-song").addEventListener("change", drawLosses);

$("switches-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const switches = {};
  for (const input of $("switches").querySelectorAll("input")) switches[input.name] = input.checked;
  try {
    const remoteConfig = JSON.parse($("remote-config").value || "{}");
    const saved = await call("PUT", "/api/settings", { switches, remoteConfig });
    showSettings(saved, true);
    $("settings-result").textContent = "saved and sent";
  } catch (error) {
    $("settings-result").textContent = "not saved: " + error.message;
  }
});

if (token()) refresh();
setInterval(() => token() && refresh(), 5000);
