<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Application</name>
    <message>
        <location filename="../src/app/Application.cpp" line="+18"/>
        <source>参数配置程序</source>
        <translation>DTU Configurator</translation>
    </message>
</context>
<context>
    <name>CommandWindow</name>
    <message>
        <location filename="../src/app/CommandWindow.cpp" line="+17"/>
        <source>命令执行窗口</source>
        <translation>Command window</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>命令名称</source>
        <translation>Command name</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CompareWindow</name>
    <message>
        <location filename="../src/app/CompareWindow.cpp" line="+14"/>
        <source>参数比较</source>
        <translation>Compare parameters</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>写入不同的参数</source>
        <translation>Write the differences</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>把列表中与设备不同的参数写入设备（按“设置”的规则）</source>
        <translation>Writes the rows whose values differ from the device&apos;s (by the rules of &quot;Write&quot;)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>采用设备的值</source>
        <translation>Take the device&apos;s values</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>把设备中的值放入列表</source>
        <translation>Puts the device&apos;s values into the list</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>参数号</source>
        <translation>Number</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>参数名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>列表中的值</source>
        <translation>Value in the list</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>比较</source>
        <translation>Compare</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>%1 个参数全部相同</source>
        <translation>All %1 parameters are the same</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 个参数中 %2 个不同，不同的排在前面</source>
        <translation>%2 of %1 parameters differ, listed first</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>（另有 %1 个参数不读取，无法比较）</source>
        <translation> (%1 more not read, not comparable)</translation>
    </message>
</context>
<context>
    <name>ControlTab</name>
    <message>
        <location filename="../src/app/ControlTab.cpp" line="+16"/>
        <source>对话显示窗口</source>
        <translation>Dialogue</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>DTU状态访问</source>
        <translation>DTU state access</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>00-睡眠状态</source>
        <translation>00-Sleep</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>02-待机状态</source>
        <translation>02-Standby</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>05-GPRS状态</source>
        <translation>05-GPRS</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>读DTU状态</source>
        <translation>Read DTU state</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置DTU状态</source>
        <translation>Set DTU state</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读取设备时钟</source>
        <translation>Read device clock</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置设备时钟</source>
        <translation>Set device clock</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>查询DTU版本/IMEI</source>
        <translation>Query DTU version/IMEI</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读取信号强度</source>
        <translation>Read signal strength</translation>
    </message>
</context>
<context>
    <name>DeviceTexts</name>
    <message>
        <location filename="../src/app/DeviceTexts.cpp" line="+11"/>
        <location filename="../src/session/Session.cpp" line="+103"/>
        <location line="+80"/>
        <source>串口未打开</source>
        <translation>Serial port not open</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../src/session/Session.cpp" line="-123"/>
        <source>TCP维护端口连接中...</source>
        <translation>Connecting to TCP maintenance port...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>TCP维护端口连接失败</source>
        <translation>TCP maintenance port connection failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../src/session/Session.cpp" line="+217"/>
        <source>TCP维护端口连接成功</source>
        <translation>TCP maintenance port connected</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>数据通道未打开，请先打开串口或建立TCP链接</source>
        <translation>No data channel is open. Open the serial port or connect over TCP first.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>真的要恢复出厂默认设置吗？</source>
        <translation>Really restore the factory defaults?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>真的要复位设备吗？</source>
        <translation>Really reset the device?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>自动获取参数</source>
        <translation>Auto-detect parameters</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电</source>
        <translation>Switch the DTU off, click OK, then switch it on at once.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>您修改了参数，请问需要写入吗？</source>
        <translation>You have changed parameters. Write them to the device?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>未写入的修改</source>
        <translation>Unwritten changes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>放弃修改</source>
        <translation>Discard changes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>保留我的修改</source>
        <translation>Keep my changes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>采用设备的值</source>
        <translation>Take the device&apos;s values</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>调入参数文件</source>
        <translation>Loading a parameter file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>切换设备目录</source>
        <translation>Switching the device folder</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>关闭程序</source>
        <translation>Closing the program</translation>
    </message>
    <message>
        <location line="-11"/>
        <source>参数设置</source>
        <translation>Parameter write</translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.cpp" line="+115"/>
        <location filename="../src/session/Session.cpp" line="-242"/>
        <location line="+160"/>
        <source>%1打开成功,BaudRate=%2,参数=%3</source>
        <translation>%1 opened, BaudRate=%2, format=%3</translation>
    </message>
    <message>
        <location filename="../src/session/Session.cpp" line="+8"/>
        <source>%1打开失败</source>
        <translation>Failed to open %1</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>TCP维护端口已断开</source>
        <translation>TCP maintenance port disconnected</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>TCP维护端口连接已断开</source>
        <translation>TCP maintenance port connection lost</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>（设备不在透明传输模式，收到的 %1 字节只记入日志）</source>
        <translation>(The device is not in transparent mode: the %1 bytes received are only logged)</translation>
    </message>
    <message>
        <location filename="../src/link/TrafficText.cpp" line="+45"/>
        <source>收：%1字节，发:%2字节</source>
        <translation>Received: %1 bytes, sent: %2 bytes</translation>
    </message>
    <message>
        <location filename="../src/link/GbkText.cpp" line="+94"/>
        <location filename="../src/rtu/RtuCsv.cpp" line="+15"/>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <location filename="../src/session/LogFile.cpp" line="+61"/>
        <source>%1: 无法创建文件夹</source>
        <translation>%1: cannot create the folder</translation>
    </message>
    <message>
        <location filename="../src/consoles/TransparentTest.cpp" line="+40"/>
        <source>十六进制数据中有非法字符“%1”（第 %2 个字符），未发送</source>
        <translation>The hex data hold an invalid character “%1” (character %2); nothing sent</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>发送数据过长：%1 个字符，最多 %2 个字符，未发送</source>
        <translation>Data to send too long: %1 characters, at most %2; nothing sent</translation>
    </message>
    <message>
        <location filename="../src/params/ParameterIo.cpp" line="+98"/>
        <source>您修改的参数还没有写入设备。%1之前要写入吗？</source>
        <translation>Changed parameters have not been written to the device. %1: write them first?</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>有修改未能写入设备，仍保留为未写入：%1</source>
        <translation>Some changes could not be written to the device and stay unwritten: %1</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>您修改的 %1 个参数还没有写入设备。读取时：</source>
        <translation>%1 changed parameters have not been written to the device. When reading:</translation>
    </message>
    <message>
        <location line="+118"/>
        <source>[校验失败：参数读回失败，%1 个参数未校验]</source>
        <translation>[Verification failed: the read-back failed, %1 parameters not verified]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[校验完毕：%1 个参数读回与写入一致]</source>
        <translation>[Verified: %1 parameters read back as written]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[校验失败：%1 个参数中 %2 个读回与写入不符]</source>
        <translation>[Verification failed: %2 of %1 parameters read back otherwise than written]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>（另有 %1 个参数不读取，无法校验）</source>
        <translation> (%1 more not read, not verifiable)</translation>
    </message>
</context>
<context>
    <name>InterfaceTab</name>
    <message>
        <location filename="../src/app/InterfaceTab.cpp" line="+15"/>
        <source>扩展参数设置</source>
        <translation>Extended parameter settings</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设置</source>
        <translation>Write</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../src/app/MainWindow.cpp" line="-39"/>
        <source>   通信参数设置   </source>
        <translation>   Communication parameters   </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  透明传输测试  </source>
        <translation>  Transparent transmission test  </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>控制模式测试</source>
        <translation>Control mode test</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>   接口参数设置   </source>
        <translation>   Interface parameters   </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>RTU数据可视化</source>
        <translation>RTU data view</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>串口状态</source>
        <translation>Port status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>串口未打开</source>
        <translation>Serial port not open</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>操作结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>设备通信中，请稍候...</source>
        <translation>Communicating with the device, please wait...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>恢复出厂默认设置</source>
        <translation>Restore factory defaults</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>复位设备</source>
        <translation>Reset device</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>文件操作</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>其他操作</source>
        <translation>More</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>扩展功能</source>
        <translation>Extended functions</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>自动获取参数</source>
        <translation>Auto-detect parameters</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>请选择一个状态!</source>
        <translation>Please select a state!</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>宋体</source>
        <translation>宋体</translation>
    </message>
</context>
<context>
    <name>ModbusTexts</name>
    <message>
        <location filename="../src/rtu/ModbusFrames.cpp" line="+125"/>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已确认，正在处理</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1（异常码%2）</source>
        <translation>%1 (exception code %2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>异常码%1</source>
        <translation>exception code %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>设备无响应！</source>
        <translation>no response from the device!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>应答迟到：请求后 %1 ms 才到，应答等待为 %2 ms</source>
        <translation>the reply came late: %1 ms after the request, the turnaround is %2 ms</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>CRC校验失败！</source>
        <translation>CRC check failed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答只有%1字节</source>
        <translation>the reply has only %1 bytes</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>异常应答：%1</source>
        <translation>exception reply: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答来自子站%1</source>
        <translation>the reply came from slave %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答与请求不符</source>
        <translation>the reply does not match the request</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>数据通道已断开！</source>
        <translation>the data channel was lost!</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>RTU读取已取消</source>
        <translation>RTU read cancelled</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>RTU读取失败，</source>
        <translation>RTU read failed: </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>DO%1设置成功</source>
        <translation>DO%1 set</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>DO%1设置已取消</source>
        <translation>DO%1 write cancelled</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DO%1设置失败，</source>
        <translation>DO%1 write failed: </translation>
    </message>
</context>
<context>
    <name>ParameterCompareActions</name>
    <message>
        <location filename="../src/app/ParameterCompareActions.cpp" line="+21"/>
        <source>与设备比较</source>
        <translation>Compare with the device</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>与参数文件比较...</source>
        <translation>Compare with a parameter file...</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>选择要比较的参数文件</source>
        <translation>Choose the parameter file to compare with</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>参数文件 (*.txt);;所有文件 (*)</source>
        <translation>Parameter files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+59"/>
        <source>设备中的值</source>
        <translation>Value on the device</translation>
    </message>
    <message>
        <location line="-22"/>
        <source>参数 %1 需要授权码才能写入，未写入</source>
        <translation>Parameter %1 needs the access code to be written; not written</translation>
    </message>
</context>
<context>
    <name>ParameterComparison</name>
    <message>
        <location filename="../src/params/ParameterComparison.cpp" line="+88"/>
        <source>相同</source>
        <translation>same</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>不同</source>
        <translation>different</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仅在左侧</source>
        <translation>only on the left</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仅在右侧</source>
        <translation>only on the right</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设备未报回</source>
        <translation>not reported by the device</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>不读取，无法比较</source>
        <translation>Not read, not comparable</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
</context>
<context>
    <name>ParameterFileActions</name>
    <message>
        <location filename="../src/app/ParameterFileActions.cpp" line="+34"/>
        <location line="+61"/>
        <location line="+37"/>
        <source>调入参数文件</source>
        <translation>Load parameter file</translation>
    </message>
    <message>
        <location line="-96"/>
        <location line="+114"/>
        <source>保存参数文件</source>
        <translation>Save parameter file</translation>
    </message>
    <message>
        <location line="-93"/>
        <source>已调入参数文件 %1</source>
        <translation>Parameter file loaded: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>未调入参数文件</source>
        <translation>No parameter file loaded</translation>
    </message>
    <message>
        <location line="+38"/>
        <location line="+55"/>
        <source>参数文件 (*.txt);;所有文件 (*)</source>
        <translation>Parameter files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>此目录中还没有用过的参数文件。调入哪一个？</source>
        <translation>No parameter file has been used in this folder yet. Which one to load?</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>已保存参数文件 %1</source>
        <translation>Parameter file saved: %1</translation>
    </message>
</context>
<context>
    <name>ParameterTab</name>
    <message>
        <location filename="../src/app/ParameterTab.cpp" line="+35"/>
        <source>串口设置</source>
        <translation>Serial port settings</translation>
    </message>
    <message>
        <location line="+19"/>
        <location line="+77"/>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <location line="-73"/>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>数据格式</source>
        <translation>Data format</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>自动重连</source>
        <translation>Auto reconnect</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>串口设备拔出后重新接入时，用原来的设置自动重新打开</source>
        <translation>When the serial device is unplugged and plugged in again, reopen it automatically with the same settings</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>TCP连接设置</source>
        <translation>TCP connection settings</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>设备IP   </source>
        <translation>Device IP   </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>读取全部参数</source>
        <translation>Read all parameters</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置</source>
        <translation>Write</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>设置当前选中参数</source>
        <translation>Write the selected parameters</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>比较</source>
        <translation>Compare</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>读取设备的参数，与列表中的值逐行比较（列表不变）</source>
        <translation>Reads the device&apos;s parameters and compares them row by row with the list (the list stays as it is)</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
</context>
<context>
    <name>ParameterTable</name>
    <message>
        <location filename="../src/params/ParameterTable.cpp" line="+149"/>
        <source>已校验：读回与写入一致</source>
        <translation>Verified: read back as written</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>校验失败：设备未报回</source>
        <translation>Verification failed: the device did not report it</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>校验失败：读回 %1</source>
        <translation>Verification failed: read back %1</translation>
    </message>
    <message>
        <location line="-97"/>
        <source>参数说明</source>
        <translation>Description</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>参数相关说明</source>
        <translation>Notes</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>参数号</source>
        <translation>No.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>参数名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>参数HEX值</source>
        <translation>HEX value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>参数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>已修改，尚未写入设备</source>
        <translation>Changed, not yet written to the device</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已修改，尚未写入设备；设备报告的值：%1</source>
        <translation>Changed, not yet written to the device; the device reported: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>从设备读取</source>
        <translation>Read from the device</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已写入，设备已确认</source>
        <translation>Written, acknowledged by the device</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>已写入；此参数不从设备读取，无法校验</source>
        <translation>Written; this parameter is never read from the device, so it cannot be verified</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设备先前的值：连接已断开，或设备已恢复出厂设置或复位，请重新读取</source>
        <translation>The device&apos;s earlier value: the connection ended, or the device restored its defaults or reset; read again</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>来自参数文件，尚未从设备读取</source>
        <translation>From the parameter file, not yet read from the device</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>来自参数文件；此参数不从设备读取</source>
        <translation>From the parameter file; this parameter is never read from the device</translation>
    </message>
</context>
<context>
    <name>ParameterWriteActions</name>
    <message>
        <location filename="../src/app/ParameterWriteActions.cpp" line="+19"/>
        <source>批量写参数</source>
        <translation>Batch write parameters</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>批量写参数后读回校验</source>
        <translation>Verify after batch write</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>写完后读回写入的参数，逐行标出设备是否保存了写入的值</source>
        <translation>Reads the written parameters back after the write and marks each row whether the device kept it</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>没有修改过的参数需要写入</source>
        <translation>No changed parameters to write</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>参数 %1 需要授权码才能写入，未写入</source>
        <translation>Parameter %1 needs an access code to be written; not written</translation>
    </message>
</context>
<context>
    <name>PollingWindow</name>
    <message>
        <location filename="../src/app/PollingWindow.cpp" line="+13"/>
        <source>轮询配置窗口</source>
        <translation>Polling configuration</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>字串%1</source>
        <translation>String %1</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PortController</name>
    <message>
        <location filename="../src/app/PortController.cpp" line="+137"/>
        <source> (模拟设备)</source>
        <translation> (simulated device)</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <location filename="../src/app/Program.cpp" line="+49"/>
        <source>%1 不是一个文件夹</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 中没有 script.js，不是设备目录</source>
        <translation>%1 contains no script.js, so it is not a device folder</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>配置站文件无法使用：</source>
        <translation>The station file cannot be used: </translation>
    </message>
    <message>
        <location line="+56"/>
        <source>无法启动模拟设备：</source>
        <translation>Cannot start the simulated device: </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>日志文件写入失败，不再记录：</source>
        <translation>Could not write the log file, logging stopped: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>会话日志写入失败，今天不再记录：</source>
        <translation>Could not write the session log, no more logging today: </translation>
    </message>
</context>
<context>
    <name>RecordDelivery</name>
    <message>
        <location filename="../src/provision/RecordDelivery.cpp" line="+222"/>
        <source>%1 秒无应答</source>
        <translation>no answer for %1 s</translation>
    </message>
</context>
<context>
    <name>ResultTexts</name>
    <message>
        <location filename="../src/protocol/ResultTexts.cpp" line="+19"/>
        <source>[参数读取失败，数据通道已断开！]</source>
        <translation>[Parameter read failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取中，请稍候...]</source>
        <translation>[Reading parameters, please wait...]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取完毕]</source>
        <translation>[Parameters read]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取已取消]</source>
        <translation>[Parameter read cancelled]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取失败，设备未报回所选参数表的参数！]</source>
        <translation>[Parameter read failed, the device did not report the rows of the chosen list!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取失败，参数表中没有要读取的参数！]</source>
        <translation>[Parameter read failed, the list has no parameters to read!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取失败，设备无响应！]</source>
        <translation>[Parameter read failed, no reply from the device!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取失败，返回数据包头非法！]</source>
        <translation>[Parameter read failed, invalid reply header!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取失败，返回数据包命令字非法！]</source>
        <translation>[Parameter read failed, invalid command word in the reply!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数读取失败，返回数据包校验错！]</source>
        <translation>[Parameter read failed, reply checksum error!]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[参数设置失败，设备未切换到所选参数表！]</source>
        <translation>[Parameter write failed, the device did not switch to the chosen list!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[参数设置已取消，未写入的参数仍为已修改]</source>
        <translation>[Parameter write cancelled, rows not written stay changed]</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+11"/>
        <source>[参数设置失败，数据通道已断开！]</source>
        <translation>[Parameter write failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>正在设置，请稍候...</source>
        <translation>Writing, please wait...</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+10"/>
        <source>[参数设置成功]</source>
        <translation>[Parameter write succeeded]</translation>
    </message>
    <message>
        <location line="-9"/>
        <location line="+11"/>
        <source>[参数设置失败，设备无响应！]</source>
        <translation>[Parameter write failed, no reply from the device!]</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>[参数设置失败，输入了非法内容！]</source>
        <translation>[Parameter write failed, invalid input!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+11"/>
        <source>[参数设置失败，返回帧校验错误！]</source>
        <translation>[Parameter write failed, reply checksum error!]</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>[参数设置失败，参数错误！]</source>
        <translation>[Parameter write failed, bad parameter!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+6"/>
        <source>[参数设置失败]</source>
        <translation>[Parameter write failed]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[参数设置失败，非法的返回串！]</source>
        <translation>[Parameter write failed, invalid reply!]</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>[复位设备失败，数据通道已断开！]</source>
        <translation>[Device reset failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[复位设备成功]</source>
        <translation>[Device reset succeeded]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[复位设备失败]</source>
        <translation>[Device reset failed]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[复位设备失败，设备无响应！]</source>
        <translation>[Device reset failed, no reply from the device!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[复位设备失败，非法的返回串！]</source>
        <translation>[Device reset failed, invalid reply!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[复位设备失败，返回帧校验错误！]</source>
        <translation>[Device reset failed, reply checksum error!]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[状态设置失败，数据通道已断开！]</source>
        <translation>[State setting failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[状态设置成功]</source>
        <translation>[State setting succeeded]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[状态设置失败]</source>
        <translation>[State setting failed]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[状态设置失败，设备无响应！]</source>
        <translation>[State setting failed, no reply from the device!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[状态设置失败，参数错误！]</source>
        <translation>[State setting failed, bad parameter!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[状态设置失败，返回帧校验错误！]</source>
        <translation>[State setting failed, reply checksum error!]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[设备时钟设置失败，数据通道已断开！]</source>
        <translation>[Device clock setting failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[设备时钟设置成功]</source>
        <translation>[Device clock setting succeeded]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[设备时钟设置失败]</source>
        <translation>[Device clock setting failed]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[设备时钟设置失败，设备无响应！]</source>
        <translation>[Device clock setting failed, no reply from the device!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[设备时钟设置失败，参数错误！]</source>
        <translation>[Device clock setting failed, bad parameter!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[设备时钟设置失败，返回帧校验错误！]</source>
        <translation>[Device clock setting failed, reply checksum error!]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[工作模式切换失败，数据通道已断开！]</source>
        <translation>[Work mode switch failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[工作模式切换成功]</source>
        <translation>[Work mode switch succeeded]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[工作模式切换失败]</source>
        <translation>[Work mode switch failed]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[工作模式切换失败，设备无响应！]</source>
        <translation>[Work mode switch failed, no reply from the device!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[工作模式切换失败，非法的返回串！]</source>
        <translation>[Work mode switch failed, invalid reply!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[工作模式切换失败，返回帧校验错误！]</source>
        <translation>[Work mode switch failed, reply checksum error!]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>DTU状态读取失败，数据通道已断开！</source>
        <translation>DTU state read failed, the data channel is closed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DTU状态读取失败</source>
        <translation>DTU state read failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DTU状态读取失败，设备无响应！</source>
        <translation>DTU state read failed, no reply from the device!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DTU状态读取失败，参数错误！</source>
        <translation>DTU state read failed, bad parameter!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DTU状态读取失败，返回帧校验错误！</source>
        <translation>DTU state read failed, reply checksum error!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[状态读取失败，返回数据包命令字非法！]</source>
        <translation>[State read failed, invalid command word in the reply!]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>信号读取失败，数据通道已断开！</source>
        <translation>Signal read failed, the data channel is closed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>[信号读取失败，返回数据包命令字非法！]</source>
        <translation>[Signal read failed, invalid command word in the reply!]</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>信号读取失败</source>
        <translation>Signal read failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DTU版本号读取失败，数据通道已断开！</source>
        <translation>DTU version read failed, the data channel is closed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>DTU版本号读取失败</source>
        <translation>DTU version read failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>IMEI读取失败，数据通道已断开！</source>
        <translation>IMEI read failed, the data channel is closed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>IMEI读取失败</source>
        <translation>IMEI read failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设备时钟读取失败，数据通道已断开！</source>
        <translation>Device clock read failed, the data channel is closed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设备时钟读取成功</source>
        <translation>Device clock read succeeded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设备时钟读取失败</source>
        <translation>Device clock read failed</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>[命令执行失败，数据通道已断开！]</source>
        <translation>[Command failed, the data channel is closed!]</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>[操作已取消]</source>
        <translation>[Operation cancelled]</translation>
    </message>
</context>
<context>
    <name>RtuController</name>
    <message>
        <location filename="../src/app/RtuController.cpp" line="+40"/>
        <source>子站地址已设为 %1</source>
        <translation>Slave address set to %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>子站地址无效，仍为 %1</source>
        <translation>Invalid slave address, still %1</translation>
    </message>
    <message>
        <location line="+79"/>
        <source>设备报告 DO%1=%2</source>
        <translation>The device reported DO%1=%2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>还没有读取到RTU数据</source>
        <translation>No RTU data has been read yet.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message numerus="yes">
        <location line="+16"/>
        <source>已导出 %n 条读数</source>
        <translation>
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RtuTab</name>
    <message>
        <location filename="../src/app/RtuTab.cpp" line="+21"/>
        <source>MODBUS设置</source>
        <translation>MODBUS settings</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>自动读取</source>
        <translation>Auto read</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>从站收到请求后多久开始应答；应答窗口另加请求和应答在线路上的时间</source>
        <translation>How long the slave takes to start its reply; the reply window adds the time the request and the reply take on the line</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>子站地址 </source>
        <translation>Slave address </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>应答等待</source>
        <translation>Turnaround</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>仪表面板</source>
        <translation>Instruments</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>开关量输入显示(DI)</source>
        <translation>Digital inputs (DI)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>开关量输出控制(DO)</source>
        <translation>Digital outputs (DO)</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
</context>
<context>
    <name>RtuTrend</name>
    <message numerus="yes">
        <location filename="../src/app/RtuTrend.cpp" line="+44"/>
        <source>最近 %n 分钟</source>
        <translation>
            <numerusform>Last %n minute</numerusform>
            <numerusform>Last %n minutes</numerusform>
        </translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+96"/>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <location line="-93"/>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <location line="+88"/>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
</context>
<context>
    <name>StationRun</name>
    <message>
        <location filename="../src/provision/StationRun.cpp" line="+105"/>
        <source>记录库暂时无法写入（%1）：记录先存于本机日志 %2，恢复后补送%3</source>
        <translation>The record store cannot be written for now (%1): records are kept in the station journal %2 and delivered when it is back%3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>；暂停接收新设备</source>
        <translation>; no new unit is taken meanwhile</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>记录库恢复后自动继续</source>
        <translation>The station goes on by itself once the record store is back.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>记录库已恢复，本机日志中的记录正在补送</source>
        <translation>The record store is back; the journal&apos;s records are being delivered</translation>
    </message>
    <message>
        <location line="+97"/>
        <source>%1：%2 的结果未能记录；不再接收新设备</source>
        <translation>%1: the outcome of %2 could not be recorded; no new unit is taken</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>本机记录日志无法写入：查明原因后停止再开始</source>
        <translation>The station journal cannot be written: find out why, then press Stop and Start.</translation>
    </message>
</context>
<context>
    <name>StationTile</name>
    <message>
        <location filename="../src/app/StationWindow.cpp" line="+92"/>
        <source>进行中</source>
        <translation>Working</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>失败步骤：%1</source>
        <translation>Failed at: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>用时 %1 s</source>
        <translation>Took %1 s</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>…共 %1 个参数</source>
        <translation>… %1 parameters in all</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>未记录</source>
        <translation>NOT RECORDED</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>结果未能记录（本机记录日志无法写入）：请将此设备放在一边</source>
        <translation>The outcome could not be recorded (the station journal cannot be written): put this unit aside</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已配置</source>
        <translation>Done before</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>通过</source>
        <translation>PASS</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>失败</source>
        <translation>FAIL</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>等待设备</source>
        <translation>NO UNIT</translation>
    </message>
</context>
<context>
    <name>StationWindow</name>
    <message>
        <location line="-111"/>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>识别</source>
        <translation>Identify</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>校验</source>
        <translation>Verify</translation>
    </message>
    <message>
        <location line="+212"/>
        <source>生产配置站 - %1</source>
        <translation>Provisioning station - %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>配置站 %1：%2</source>
        <translation>Station %1: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>（已停止，不接收设备）</source>
        <translation> (stopped, taking no units)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>已暂停：新接入的设备等待中。%1</source>
        <translation>Paused: units put on now wait. %1</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>正在停止…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>记录库尚未收到 %1 台的记录，已存于本机日志 %2，下次开始时补送：</source>
        <translation>The record store still lacks %1 unit(s); they are kept in the station journal %2 and delivered at the next start:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>记录库尚未收到 %1 台的记录，本机日志 %2 已被删除或替换，这些记录已丢失：</source>
        <translation>The record store still lacks %1 unit(s), and the station journal %2 was deleted or replaced: these records are lost:</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 台的结果未能记录（本机记录日志 %2 与记录库均未保存）：</source>
        <translation>%1 unit(s) could not be recorded (neither the station journal %2 nor the record store kept them):</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>通过 %1    失败 %2    跳过 %3</source>
        <translation>Passed %1    Failed %2    Skipped %3</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>报告：%1</source>
        <translation>Report: %1</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>记录库：%1</source>
        <translation>Record store: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，未送达 %1 台</source>
        <translation>, %1 not delivered yet</translation>
    </message>
</context>
<context>
    <name>ToolsMenu</name>
    <message>
        <location filename="../src/app/ToolsMenu.cpp" line="+22"/>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>打开设备目录...</source>
        <translation>Open device folder...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开设备目录</source>
        <translation>Open device folder</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>最近的设备目录</source>
        <translation>Recent device folders</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>生产配置站...</source>
        <translation>Provisioning station...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开配置站文件</source>
        <translation>Open a station file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>配置站文件 (*.json)</source>
        <translation>Station files (*.json)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>保存会话日志</source>
        <translation>Save session log</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>打开日志目录</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>没有可以打开文件夹的程序。日志目录是：%1</source>
        <translation>No program can open the folder. The log folder is: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>语言 (Language)</source>
        <translation>Language</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>下次启动时使用新的语言。</source>
        <translation>The new language takes effect the next time the program starts.</translation>
    </message>
</context>
<context>
    <name>TrafficLog</name>
    <message>
        <location filename="../src/protocol/TrafficLog.cpp" line="+183"/>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>下行帧</source>
        <translation>Sent frames</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>上行帧</source>
        <translation>Received frames</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>RTU读数</source>
        <translation>RTU readings</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>发送数据</source>
        <translation>Data sent</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>收到数据</source>
        <translation>Data received</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>提示</source>
        <translation>Notes</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>时间,类型,内容,十六进制</source>
        <translation>Time,Kind,Text,Hex</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>TrafficView</name>
    <message>
        <location filename="../src/app/TrafficView.cpp" line="+42"/>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>显示或隐藏这类行</source>
        <translation>Show or hide lines of this kind</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>导出...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>把显示的行导出为文本或CSV文件</source>
        <translation>Export the lines shown to a text or CSV file</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>未找到</source>
        <translation>Not found</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>导出显示的行</source>
        <translation>Export the lines shown</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>文本文件 (*.txt);;CSV 文件 (*.csv)</source>
        <translation>Text files (*.txt);;CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>TransparentController</name>
    <message>
        <location filename="../src/app/TransparentController.cpp" line="+28"/>
        <source>文字输入窗口[HEX模式]</source>
        <translation>Input [HEX mode]</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>文字输入窗口(文本模式)</source>
        <translation>Input (text mode)</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>[文本] </source>
        <translation>[Text] </translation>
    </message>
</context>
<context>
    <name>TransparentTab</name>
    <message>
        <location filename="../src/app/TransparentTab.cpp" line="+20"/>
        <source>对话显示窗口</source>
        <translation>Dialogue</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>文字输入窗口</source>
        <translation>Input</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>直到停止</source>
        <translation>Until stopped</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>其他次数</source>
        <translation>Other count</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>“直到停止”一直发送，直到按“停止”；“其他次数”在右边的框中输入任意次数</source>
        <translation>&quot;Until stopped&quot; sends until Stop is pressed; &quot;Other count&quot; takes any count typed into the box beside it</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>发送次数</source>
        <translation>Number of sends</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>发送数据</source>
        <translation>Send</translation>
    </message>
    <message>
        <location line="+4"/>
        <source> 显示十六进制值     </source>
        <translation> Show HEX values     </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>每次发送附加CRC</source>
        <translation>CRC on every send</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>每次发送时在数据后附加 Modbus CRC（输入框内容不变）</source>
        <translation>Appends the Modbus CRC to the data of every send (the input stays as it is)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>统计清零</source>
        <translation>Reset counters</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>两次发送之间的间隔（从一次发送开始到下一次开始），0 为尽快发送</source>
        <translation>Interval between sends (from the start of one send to the start of the next); 0 sends as fast as possible</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>最近发送的内容</source>
        <translation>Recently sent data</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>选择一条最近发送的内容</source>
        <translation>Pick an earlier input</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>重复发送次数       </source>
        <translation>Repeat count       </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>发送间隔</source>
        <translation>Send interval</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
</context>
</TS>
