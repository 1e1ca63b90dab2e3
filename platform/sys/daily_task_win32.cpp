// The Task Scheduler through its COM interfaces: a daily trigger and an
// action that starts korvan in its folder, registered in the root folder to
// run as the user who is logged on (no password is stored).
#include <windows.h>
// taskschd.h needs the types of windows.h.
#include <oleauto.h>
#include <taskschd.h>

#include <cstdio>
#include <string_view>

#include "platform/sys/daily_task.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p != nullptr) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// A BSTR for one call.
struct Bstr {
  BSTR b;
  explicit Bstr(const std::wstring& text) : b(SysAllocString(text.c_str())) {}
  explicit Bstr(const std::string& utf8) : Bstr(WideFromUtf8(utf8)) {}
  ~Bstr() { SysFreeString(b); }
  operator BSTR() const { return b; }
};

// An empty VARIANT (VT_EMPTY): "none" for the optional arguments.
VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

struct ComScope {
  HRESULT result;
  ComScope() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

std::string Failure(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string("任务计划程序 ") + what + " 失败（" + code + "）";
}

// The root task folder of a connected scheduler, or the failure.
std::string RootFolder(ComPtr<ITaskService>& service, ComPtr<ITaskFolder>& root) {
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void**>(&service));
  if (FAILED(hr)) return Failure("无法使用", hr);
  hr = service->Connect(Empty(), Empty(), Empty(), Empty());
  if (hr == SCHED_E_SERVICE_NOT_RUNNING) return Failure("服务没有运行，连接", hr);
  if (FAILED(hr)) return Failure("连接", hr);
  hr = service->GetFolder(Bstr(std::wstring(L"\\")), &root);
  if (FAILED(hr)) return Failure("打开根文件夹", hr);
  return {};
}

// True when the task `name` of `root` starts in `folder`: the working folder
// of its one action is that folder, written exactly so.
bool StartsIn(ITaskFolder* root, const std::string& name, const std::string& folder) {
  ComPtr<IRegisteredTask> registered;
  ComPtr<ITaskDefinition> definition;
  ComPtr<IActionCollection> actions;
  ComPtr<IAction> action;
  ComPtr<IExecAction> exec;
  LONG count = 0;
  if (FAILED(root->GetTask(Bstr(name), &registered)) ||
      FAILED(registered->get_Definition(&definition)) ||
      FAILED(definition->get_Actions(&actions)) || FAILED(actions->get_Count(&count)) ||
      count != 1 || FAILED(actions->get_Item(1, &action)) ||
      FAILED(action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&exec)))) {
    return false;
  }
  BSTR directory = nullptr;
  if (FAILED(exec->get_WorkingDirectory(&directory)) || directory == nullptr) return false;
  const bool same = Utf8FromWide(std::wstring_view(directory, SysStringLen(directory))) == folder;
  SysFreeString(directory);
  return same;
}

// The task of this folder under the name earlier korvans gave it, which
// other folders may share: removed only when it starts in this folder.
void RemoveFormerTask(ITaskFolder* root, const DailyTask& task) {
  const std::string former = FormerDailyTaskName(task);
  if (former != DailyTaskName(task) && StartsIn(root, former, task.folder)) {
    root->DeleteTask(Bstr(former), 0);
  }
}

}  // namespace

std::string ScheduleDaily(const DailyTask& task, int hour, int minute) {
  ComScope com;
  ComPtr<ITaskService> service;
  ComPtr<ITaskFolder> root;
  if (std::string error = RootFolder(service, root); !error.empty()) return error;
  RemoveFormerTask(root.p, task);
  ComPtr<ITaskDefinition> definition;
  HRESULT hr = service->NewTask(0, &definition);
  if (FAILED(hr)) return Failure("新建任务", hr);

  ComPtr<ITaskSettings> settings;
  if (SUCCEEDED(definition->get_Settings(&settings))) {
    settings->put_StartWhenAvailable(VARIANT_TRUE);  // a missed morning runs later
    settings->put_ExecutionTimeLimit(Bstr(std::wstring(L"PT12H")));
    settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
  }
  ComPtr<ITriggerCollection> triggers;
  ComPtr<ITrigger> trigger;
  ComPtr<IDailyTrigger> daily;
  hr = definition->get_Triggers(&triggers);
  if (SUCCEEDED(hr)) hr = triggers->Create(TASK_TRIGGER_DAILY, &trigger);
  if (SUCCEEDED(hr))
    hr = trigger->QueryInterface(IID_IDailyTrigger, reinterpret_cast<void**>(&daily));
  if (FAILED(hr)) return Failure("设置触发器", hr);
  wchar_t start[32];
  SYSTEMTIME now;
  GetLocalTime(&now);
  swprintf(start, 32, L"%04u-%02u-%02uT%02d:%02d:00", now.wYear, now.wMonth, now.wDay, hour,
           minute);
  daily->put_StartBoundary(Bstr(std::wstring(start)));
  daily->put_DaysInterval(1);

  ComPtr<IActionCollection> actions;
  ComPtr<IAction> action;
  ComPtr<IExecAction> exec;
  hr = definition->get_Actions(&actions);
  if (SUCCEEDED(hr)) hr = actions->Create(TASK_ACTION_EXEC, &action);
  if (SUCCEEDED(hr)) hr = action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&exec));
  if (FAILED(hr)) return Failure("设置操作", hr);
  exec->put_Path(Bstr(task.executable));
  exec->put_Arguments(Bstr(task.arguments));
  exec->put_WorkingDirectory(Bstr(task.folder));

  ComPtr<IRegisteredTask> registered;
  hr = root->RegisterTaskDefinition(Bstr(DailyTaskName(task)), definition.p, TASK_CREATE_OR_UPDATE,
                                    Empty(), Empty(), TASK_LOGON_INTERACTIVE_TOKEN, Empty(),
                                    &registered);
  if (FAILED(hr)) return Failure("注册任务", hr);
  return {};
}

std::string UnscheduleDaily(const DailyTask& task) {
  ComScope com;
  ComPtr<ITaskService> service;
  ComPtr<ITaskFolder> root;
  if (std::string error = RootFolder(service, root); !error.empty()) return error;
  RemoveFormerTask(root.p, task);
  const HRESULT hr = root->DeleteTask(Bstr(DailyTaskName(task)), 0);
  if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return Failure("删除任务", hr);
  return {};
}

std::vector<std::string> DailyTaskHowTo(const DailyTask& task) {
  return {"查看或删除：任务计划程序（taskschd.msc）中的任务 【" + DailyTaskName(task) + "】",
          "取消：再选 4 并直接按 Enter"};
}

}  // namespace korvan
